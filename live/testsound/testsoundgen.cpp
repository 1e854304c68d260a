// Writes the device check's speaker test sound: raw 48 kHz stereo 32-bit
// little-endian float samples, 2252800 bytes (about 5.87 s): a short chime
// repeated, soft enough not to startle.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.pcm>\n", argv[0]);
        return 2;
    }
    constexpr int kRate = 48000;
    constexpr long kBytes = 2252800;
    constexpr long kFrames = kBytes / (2 * 4);
    constexpr double kPi = 3.14159265358979323846;
    // One note every half second, walking up a major triad.
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    constexpr long kNoteFrames = kRate / 2;

    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    for (long i = 0; i < kFrames; ++i) {
        const long note = i / kNoteFrames;
        const double t = static_cast<double>(i % kNoteFrames) / kRate;
        const double frequency = notes[note % 4];
        // Quick attack, exponential decay.
        const double envelope = std::fmin(1.0, t / 0.005) * std::exp(-6.0 * t);
        const float sample = static_cast<float>(0.25 * envelope * std::sin(2.0 * kPi * frequency * t));
        unsigned char bytes[4];
        std::uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int b = 0; b < 4; ++b)
            bytes[b] = static_cast<unsigned char>((bits >> (8 * b)) & 0xff);
        // Same sample on both channels.
        if (std::fwrite(bytes, 1, 4, out) != 4 || std::fwrite(bytes, 1, 4, out) != 4) {
            std::fclose(out);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
