// What a record, a call line or solve --json's, may hold, field by field, as vek-host writes it
// (the records' JSON Schema): audit checks every field a record holds, so a field it could not
// account for, or one it would read otherwise than its writer meant, is no record of vek-host.
// Refused as bad input, through the record's fields and so naming its line and the field: a field
// vek-host does not write, a value of another type or outside its type's range (a count beyond
// 2^64-1, a fuel consumed beyond 2^63-1), an empty seed, track or file (each would select a
// default), a name holding a NUL byte (a path is read up to it), a seed or digest of another
// form. The 64-bit figures are read in either form by check_wide_figures (record_reader.h).
#pragma once

#include "host/vek-host/batch/record_fields.h"

namespace vek::host {

void check_record_values(const RecordFields& record);

} // namespace vek::host
