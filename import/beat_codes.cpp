#include "beat_codes.h"

#include <algorithm>
#include <iterator>

namespace {

struct Beat_code {
    int code;
    const char* label;
};

// The beat codes of the MIT annotation format, with WFDB's names. The other
// codes are not beats: NOTQRS 0, NOISE 14 ~, ARFCT 16 |, STCH 18 s, TCH 19 T,
// SYSTOLE 20 *, DIASTOLE 21 D, NOTE 22 ", MEASURE 23 =, PWAVE 24 p, PACESP 26 ^,
// TWAVE 27 t, RHYTHM 28 +, UWAVE 29 u, FLWAV 31 !, VFON 32 [, VFOFF 33 ],
// LINK 36 @, NAPC 37 x, WFON 39 (, WFOFF 40 ), and the codes 15, 17 and 42-49
// that have no meaning of their own.
constexpr Beat_code beat_codes[] = {
    {1, "N"},  // NORMAL: normal beat
    {2, "L"},  // LBBB: left bundle branch block beat
    {3, "R"},  // RBBB: right bundle branch block beat
    {4, "a"},  // ABERR: aberrated atrial premature beat
    {5, "V"},  // PVC: premature ventricular contraction
    {6, "F"},  // FUSION: fusion of ventricular and normal beat
    {7, "J"},  // NPC: nodal (junctional) premature beat
    {8, "A"},  // APC: atrial premature beat
    {9, "S"},  // SVPB: premature or ectopic supraventricular beat
    {10, "E"}, // VESC: ventricular escape beat
    {11, "j"}, // NESC: nodal (junctional) escape beat
    {12, "/"}, // PACE: paced beat
    {13, "Q"}, // UNKNOWN: unclassifiable beat
    {25, "B"}, // BBB: bundle branch block beat (unspecified)
    {30, "?"}, // LEARN: beat not classified during learning
    {34, "e"}, // AESC: atrial escape beat
    {35, "n"}, // SVESC: supraventricular escape beat
    {38, "f"}, // PFUS: fusion of paced and normal beat
    {41, "r"}, // RONT: R-on-T premature ventricular contraction
};

} // namespace

const char* mit_beat_label(int code)
{
    for (const Beat_code& beat : beat_codes) {
        if (beat.code == code) {
            return beat.label;
        }
    }
    return nullptr;
}

const char* standard_beat_label(std::string_view text)
{
    const Beat_code* const found = std::find_if(std::begin(beat_codes), std::end(beat_codes),
                                                [text](const Beat_code& beat) { return text == beat.label; });
    return found != std::end(beat_codes) ? found->label : nullptr;
}
