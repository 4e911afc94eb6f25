#pragma once

#include <string>
#include <vector>

#include "sample_kernels.h"

// Appends one sample to `signal` for every line of the signal file `name`,
// converted as atof reads it and stored as the nearest single-precision
// value, by `kernel`. Returns "" or "NAME: reason" for a file that cannot be
// opened or read.
std::string read_signal(const char* name, std::vector<float>& signal, Sample_kernel kernel);
