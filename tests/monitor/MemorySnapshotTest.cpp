#include "monitor/MemorySnapshot.h"
#include <gtest/gtest.h>
TEST(X, Y) {}
