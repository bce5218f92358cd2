// Registry on POSIX: an in-process store of string values, keyed by root,
// key path and value name (both compared ignoring ASCII case, as the
// registry does). It starts empty and lives as long as the process; that is
// all the native tests need to check what the script reads and writes.
#include "platform/registry.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

struct StoredValue {
  StoredValue* next;
  int root;
  char* key;
  char* name;
  char* data;
};

StoredValue* g_values = nullptr;

char* CopyText(const char* text) {
  size_t length = strlen(text) + 1;
  char* copy = (char*)malloc(length);
  if (copy) memcpy(copy, text, length);
  return copy;
}

StoredValue** Find(int root, const char* key, const char* name) {
  for (StoredValue** link = &g_values; *link; link = &(*link)->next) {
    StoredValue* value = *link;
    if (value->root == root && strcasecmp(value->key, key) == 0 &&
        strcasecmp(value->name, name) == 0)
      return link;
  }
  return nullptr;
}

}  // namespace

bool PlatformRegistryRead(int root, const char* key, const char* name, char* dst, int32_t dstSize) {
  StoredValue** link = Find(root, key, name);
  if (!link) return false;
  size_t length = strlen((*link)->data);
  if ((int64_t)length + 1 > dstSize) return false;
  memcpy(dst, (*link)->data, length + 1);
  return true;
}

bool PlatformRegistryWrite(int root, const char* key, const char* name, const char* data) {
  char* copy = CopyText(data);
  if (!copy) return false;
  StoredValue** link = Find(root, key, name);
  if (link) {
    free((*link)->data);
    (*link)->data = copy;
    return true;
  }
  StoredValue* value = (StoredValue*)malloc(sizeof(StoredValue));
  char* keyCopy = CopyText(key);
  char* nameCopy = CopyText(name);
  if (!value || !keyCopy || !nameCopy) {
    free(value);
    free(keyCopy);
    free(nameCopy);
    free(copy);
    return false;
  }
  value->next = g_values;
  value->root = root;
  value->key = keyCopy;
  value->name = nameCopy;
  value->data = copy;
  g_values = value;
  return true;
}

bool PlatformRegistryDelete(int root, const char* key, const char* name) {
  StoredValue** link = Find(root, key, name);
  if (!link) return false;
  StoredValue* value = *link;
  *link = value->next;
  free(value->key);
  free(value->name);
  free(value->data);
  free(value);
  return true;
}
