// Marks the few symbols that the module exports; everything else has hidden visibility.
#pragma once

#define TALVEX_EXPORT __attribute__((visibility("default")))
