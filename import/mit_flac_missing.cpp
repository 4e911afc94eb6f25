// The FLAC formats in a build without libFLAC: refused where the header
// names them, so that nothing here is ever read.
#include "mit_flac.h"

#include "record.h"

bool flac_formats_decoded()
{
    return false;
}

Mit_samples read_flac_signal(const Mit_signal& signal, int /*fd*/, int /*bits*/,
                             std::optional<long long> /*frame_count*/)
{
    throw Import_error(signal.path + ": the FLAC formats need libFLAC, which this build lacks");
}

unsigned stream_flac_signal(const Mit_signal& signal, int /*fd*/, int /*bits*/, long long /*frame_count*/,
                            const Sample_blocks& /*take*/)
{
    throw Import_error(signal.path + ": the FLAC formats need libFLAC, which this build lacks");
}
