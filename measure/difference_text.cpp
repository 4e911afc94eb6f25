#include "difference_text.h"

#include <charconv>
#include <cstring>

std::size_t difference_text(float difference, char* text)
{
    // to_chars with a precision writes as printf does in the C locale, and a
    // stream's default writing of a float is printf's "%g" of its double,
    // which holds it exactly: the same text, without the stream's cost.
    constexpr int stream_precision = 6;
    return static_cast<std::size_t>(std::to_chars(text, text + difference_text_size, difference,
                                                  std::chars_format::general, stream_precision)
                                        .ptr -
                                    text);
}

void append_difference_text(Difference_texts& texts, float difference, std::string& out)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &difference, sizeof bits);
    Difference_texts::Slot& slot = texts.slots[(bits * 0x9e3779b1U) >> 20U];
    if (slot.size == 0 || slot.bits != bits) {
        slot.bits = bits;
        slot.size = static_cast<std::uint32_t>(difference_text(difference, slot.text));
    }
    out.append(slot.text, slot.size);
}
