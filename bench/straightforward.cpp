// The straightforward reading, kept as a yardstick: std::getline and atof
// into a growing vector, then the same report as beat-amplitude. It trusts
// its input (at least 1000 well-formed beats, every sample inside the signal)
// and is only run on records made by make-record.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main()
{
    std::vector<int> positions;
    std::ifstream beats("100.qrs");
    std::string line;
    while (positions.size() < 1000 && std::getline(beats, line)) {
        std::istringstream columns(line);
        std::string column;
        for (int i = 0; i < 5; ++i) {
            columns >> column;
        }
        positions.push_back(std::atoi(column.c_str())); // NOLINT(cert-err34-c): the reading it stands for
    }

    std::vector<float> signal;
    std::ifstream samples("100_extracted.dat");
    while (std::getline(samples, line)) {
        signal.push_back(static_cast<float>(std::atof(line.c_str()))); // NOLINT(cert-err34-c): as above
    }

    for (const int position : positions) {
        const auto early = static_cast<std::size_t>(position) + 16;
        const auto late = static_cast<std::size_t>(position) + 37;
        std::cout << signal.at(early) - signal.at(late) << std::endl;
    }
    return std::cout ? 0 : 1;
}
