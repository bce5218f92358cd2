// TimeRecord conversions. See time_record.h.
//
// Days are counted with the proleptic Gregorian calendar from 1601-01-01,
// the start of file time (a Monday); years are taken in 400-year eras so
// that the count is exact without tables.
#include "io/time_record.h"

static const int64_t kTicksPerSecond = 10000000;
static const int64_t kTicksPerDay = kTicksPerSecond * 86400;
// February's leap day is added by the callers.
static const uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TimesEqual(const TimeRecord* a, const TimeRecord* b) {
  return a->year == b->year && a->month == b->month && a->day == b->day &&
         a->hour == b->hour && a->minute == b->minute && a->second == b->second &&
         a->remainder == b->remainder;
}

// Days from 0000-03-01 of the civil date (y, m, d); March-based years put the
// leap day at the end of the year.
static int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Moves January and February into the previous March-based year; for 1601-01-01, y becomes 1600
  // and the result is 4 * 146097 + 306 = 584694.
  y -= m <= 2;
  // Floors the division for negative years, so yoe always lies in 0..399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // The 0-based day from March 1, with March as index 0 and January as 10; January 1 gives (153 *
  // 10 + 2) / 5 = 306.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // Each fourth year adds a day except each hundredth; the 400th year's day is in the era's
  // 146097.
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

static void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days already passed before dividing by 365, giving the year within the era.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Indices 10 and 11 are January and February, which belong to the next civil year, hence the + 1
  // for m <= 2.
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = (int32_t)(yoe + era * 400 + (m <= 2));
  *month = (int32_t)m;
  *day = (int32_t)d;
}

static int64_t FileTimeEpochDays() { return DaysFromCivil(1601, 1, 1); }

void FromLocalFileTime(TimeRecord* t, PlatformFileTime local) {
  // Negative times are clamped to the epoch, so the division and the remainder below are never
  // negative.
  if (local < 0) local = 0;
  int64_t days = local / kTicksPerDay;
  int64_t inDay = local % kTicksPerDay;
  CivilFromDays(days + FileTimeEpochDays(), &t->year, &t->month, &t->day);
  int64_t seconds = inDay / kTicksPerSecond;
  t->hour = (int32_t)(seconds / 3600);
  t->minute = (int32_t)(seconds / 60 % 60);
  t->second = (int32_t)(seconds % 60);
  t->remainder = (int32_t)(inDay % kTicksPerSecond);
  // With 0 as Sunday, day 0 gives 1 and day 6 gives 0.
  t->weekday = (int32_t)((days + 1) % 7);  // 1601-01-01 was a Monday
  int32_t yearDay = t->day - 1;
  for (int m = 1; m < t->month; m++) yearDay += kMonthDays[m - 1];
  // March 1 of 2000 gives 0 + 31 + 28 + 1 = 60.
  if (t->month > 2 && IsLeapYear(t->year)) yearDay++;
  t->yearDay = yearDay;
}

PlatformFileTime ToLocalFileTime(const TimeRecord* t) {
  // The same limits as the system's conversion of a broken-down time.
  if (t->year < 1601 || t->year > 30827 || t->month < 1 || t->month > 12 || t->day < 1 ||
      t->hour < 0 || t->hour > 23 || t->minute < 0 || t->minute > 59 || t->second < 0 ||
      t->second > 59)
    return 0;
  // 1900-02-29 is rejected, 2000-02-29 accepted.
  int32_t monthDays = kMonthDays[t->month - 1] + (t->month == 2 && IsLeapYear(t->year));
  if (t->day > monthDays) return 0;
  int64_t days = DaysFromCivil(t->year, t->month, t->day) - FileTimeEpochDays();
  int64_t seconds = ((days * 24 + t->hour) * 60 + t->minute) * 60 + t->second;
  return seconds * kTicksPerSecond + (uint32_t)t->remainder;
}

void FromFileTime(TimeRecord* t, PlatformFileTime utc) {
  FromLocalFileTime(t, PlatformUtcToLocal(utc));
}

PlatformFileTime ToFileTime(const TimeRecord* t) {
  PlatformFileTime local = ToLocalFileTime(t);
  // A rejected record stays 0 rather than being shifted by the UTC offset.
  return local == 0 ? 0 : PlatformLocalToUtc(local);
}

PlatformFileTime RawTime(const TimeRecord* t) { return IsTimeSet(t) ? ToFileTime(t) : 0; }

void UnpackDosTime(TimeRecord* t, uint32_t dos) {
  t->year = (int32_t)(dos >> 25) + 1980;
  t->month = (dos >> 21) & 0x0F;
  t->day = (dos >> 16) & 0x1F;
  t->hour = (dos >> 11) & 0x1F;
  t->minute = (dos >> 5) & 0x3F;
  // Seconds are stored in two-second units, so 29 reads as 58.
  t->second = (dos & 0x1F) * 2;
  t->remainder = 0;
}

uint32_t PackDosTime(const TimeRecord* t) {
  // Halving drops an odd second: 59 is stored as 29 and reads back as 58.
  return (uint32_t)(t->year - 1980) << 25 | (uint32_t)t->month << 21 | (uint32_t)t->day << 16 |
         (uint32_t)t->hour << 11 | (uint32_t)t->minute << 5 | (uint32_t)t->second >> 1;
}
