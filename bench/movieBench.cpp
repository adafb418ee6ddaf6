// writeMovie then readMovie of a 1,000,000-frame movie with 10,000 extra waits, against moving the same
// bytes through plain buffered file streams (write both files, read them back), side by side in one run.
// Prints the medians and their ratio.
#include "movie/movieFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool streamCopy(const std::string& path, const std::vector<char>& movieBytes, const std::vector<char>& sideBytes,
                std::vector<char>& movieBack, std::vector<char>& sideBack)
{
    {
        std::ofstream m(path, std::ios::binary | std::ios::trunc);
        std::ofstream s(path + ".st", std::ios::binary | std::ios::trunc);
        m.write(movieBytes.data(), std::streamsize(movieBytes.size()));
        s.write(sideBytes.data(), std::streamsize(sideBytes.size()));
        if (!m || !s)
            return false;
    }
    std::ifstream m(path, std::ios::binary);
    std::ifstream s(path + ".st", std::ios::binary);
    m.read(movieBack.data(), std::streamsize(movieBack.size()));
    s.read(sideBack.data(), std::streamsize(sideBack.size()));
    return bool(m) && bool(s);
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t frames = 1000000;
    const std::uint32_t waits = 10000;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    Movie movie(3, 500);
    for (std::uint32_t i = 0; i < frames; ++i)
        movie.appendFrame(PadWord((i * 2654435761u) & 0x3FFF));
    for (std::uint32_t k = 0; k < waits; ++k)
        movie.setExtraWait(k * (frames / waits), 1 + k % 255);
    movie.setEndSnapshot(GameSnapshot(42, 1.5, -2.0, 0.25, 0.0));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mirelund-movie-bench";
    std::filesystem::create_directories(dir);
    const std::string moviePath = (dir / "bench.kvx").string();
    const std::string copyPath = (dir / "copy.kvx").string();

    const std::size_t movieSize = 12 + 4 * std::size_t(frames);
    const std::size_t sideSize = 36 + 8 * std::size_t(waits);
    std::vector<char> movieBytes(movieSize, 'm'), sideBytes(sideSize, 's');
    std::vector<char> movieBack(movieSize), sideBack(sideSize);

    std::vector<double> movieTimes, copyTimes;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        Movie back;
        if (!writeMovie(movie, moviePath) || !readMovie(back, moviePath) || back.frameCount() != frames
            || back.extraWaits().size() != waits) {
            std::fprintf(stderr, "movie round trip failed\n");
            return 1;
        }
        const auto t1 = Clock::now();
        if (!streamCopy(copyPath, movieBytes, sideBytes, movieBack, sideBack)) {
            std::fprintf(stderr, "stream copy failed\n");
            return 1;
        }
        const auto t2 = Clock::now();
        movieTimes.push_back(seconds(t0, t1));
        copyTimes.push_back(seconds(t1, t2));
    }
    if (std::filesystem::file_size(moviePath) != movieSize || std::filesystem::file_size(moviePath + ".st") != sideSize) {
        std::fprintf(stderr, "unexpected file sizes\n");
        return 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    const double m = median(movieTimes), c = median(copyTimes);
    std::printf("movie write+read, %u frames, %u waits (%zu + %zu bytes): median %.2f ms over %d rounds\n", frames,
                waits, movieSize, sideSize, m * 1e3, rounds);
    std::printf("plain ofstream/ifstream copy of the same bytes:            median %.2f ms\n", c * 1e3);
    std::printf("ratio movie / plain stream: %.2f\n", m / c);
    return 0;
}
