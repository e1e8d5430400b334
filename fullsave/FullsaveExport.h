#pragma once
// What the backup library exports: the full backup's interface and its state record.
#define FULLSAVE_API __attribute__((visibility("default")))
