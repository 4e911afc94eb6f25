#pragma once

#include <string>

#include "input_file.h"

// Where the header of an EDF or BDF file that EDFlib refuses is damaged: the
// first field not of its form (a byte that is not printable ASCII, a number
// that is none, a date or time of another form), named as the format names
// it, with its signal's number for a signal's field, as "its start date
// '01/01/00' is not dd.mm.yy"; empty where every field is of its form.
std::string edf_header_fault(const Input_file& file, const std::string& path);
