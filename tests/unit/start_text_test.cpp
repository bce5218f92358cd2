// The default start text: the six texts 150 to 155, each after one blank.
#include "app/start_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each of the six pieces starts with one blank, and the tags keep their mixed case, because the
// builder is expected to join the texts exactly as stored.
const char kExpected[] =
    " <ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"
    " <li>Use <b>Browse</b> button to select the destination"
    " folder from the folders tree. It can be also entered"
    " manually.</lI><br><br>"
    " <lI>If the destination folder does not exist, it will be"
    " created automatically before extraction.</lI></ul>";

TEST(DefaultStartText, JoinsTheSixTextsWithBlanks) {
  char buffer[kStartTextSize];
  BuildDefaultStartText(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, kExpected);
}

// The buffer is first filled with 'x' so a missing terminator would show up. A 16-byte buffer must
// hold the first 15 characters followed by a zero.
TEST(DefaultStartText, SmallBufferIsCutAndTerminated) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  BuildDefaultStartText(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(kExpected, 15));
}

}  // namespace
