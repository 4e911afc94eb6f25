// The vector kernels' layout of the text, shared by the plain code that
// drives them and by each instruction set's file. Included inside a named
// namespace of the including file's own (after <cstddef> and <cstdint>), so
// that no function here is one symbol compiled with two sets' flags.
//
// The text is taken in pieces of this many bytes (a multiple of 64): first
// the line breaks of a piece, 64 bytes at a time, then its lines, while both
// are in the first-level cache. A line of at most `window_size` bytes is
// read as the 8 bytes that end at its break, in one 64-bit lane.
constexpr std::size_t piece_size = 8192;
constexpr std::int32_t window_size = 8;
// Breaks of a piece as offsets from its start: the one before its first line,
// its own, and room for the entries that the break finders and the last group
// write past them.
constexpr std::size_t breaks_room = 1 + piece_size + 16;

// The window of the line whose break is at piece + end: the `window_size`
// bytes before it. Counted as an offset first, so that no pointer is formed
// before the text.
inline const char* window_at(const char* piece, std::int32_t end)
{
    return piece + (end - window_size);
}

// The start of the line that ends at piece + ends[k], after the break before
// it.
inline const char* line_start(const char* piece, const char* first_line, const std::int32_t* ends,
                              std::size_t k)
{
    return k == 1 ? first_line : piece + ends[k - 1] + 1;
}
