#pragma once
// What the metadata cache library exports; everything else stays hidden.
#define METASTORE_API __attribute__((visibility("default")))
