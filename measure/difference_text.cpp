#include "difference_text.h"

#include <charconv>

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
