// Where libFuzzer is not at hand (g++), the targets still run: every input of the corpora
// given on the command line, then a fixed number of inputs made from them by small random
// changes, the same ones for the same seed. It takes libFuzzer's options that matter here:
//   fuzz_target [-runs=N] [-seed=S] [-max_len=L] FILE_OR_DIRECTORY...
// It finds what the corpus and blind changes reach, not what coverage guidance would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_;
};

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One to four changes of the kinds that break parsers: a flipped bit, a byte set to an edge
// value, bytes inserted, removed or repeated, the input cut short, a piece of another input.
Bytes mutate(Bytes input, const std::vector<Bytes>& corpus, Random& random, std::size_t maxLength) {
    static constexpr std::uint8_t kEdges[] = {0x00, 0x01, 0x06, 0x0D, 0x15, 0x7F, 0x80, 0xFF};
    const std::size_t changes = 1 + random.below(4);
    for (std::size_t change = 0; change < changes; ++change) {
        const std::size_t at = random.below(input.size() + 1);
        switch (random.below(7)) {
        case 0:
            if (!input.empty())
                input[random.below(input.size())] ^= static_cast<std::uint8_t>(1u << random.below(8));
            break;
        case 1:
            if (!input.empty())
                input[random.below(input.size())] = kEdges[random.below(std::size(kEdges))];
            break;
        case 2:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), 1 + random.below(8),
                         static_cast<std::uint8_t>(random.next()));
            break;
        case 3:
            if (at < input.size())
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(input.size(), at + 1 + random.below(16))));
            break;
        case 4:
            input.resize(random.below(input.size() + 1));
            break;
        case 5:
            if (at < input.size()) {
                const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                                  input.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(input.size(), at + 1 + random.below(32))));
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size() + 1)),
                             piece.begin(), piece.end());
            }
            break;
        default:
            if (!corpus.empty()) {
                const Bytes& other = corpus[random.below(corpus.size())];
                const std::size_t from = random.below(other.size() + 1);
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                             other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            }
            break;
        }
    }
    if (input.size() > maxLength)
        input.resize(maxLength);
    return input;
}

bool option(std::string_view argument, std::string_view name, std::uint64_t& value) {
    if (!argument.starts_with(name))
        return false;
    value = std::strtoull(std::string(argument.substr(name.size())).c_str(), nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t runs = 0, seed = 1, maxLength = 4096;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (option(argument, "-runs=", runs) || option(argument, "-seed=", seed) ||
            option(argument, "-max_len=", maxLength))
            continue;
        if (argument.starts_with("-"))
            continue; // other libFuzzer options mean nothing here
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    corpus.push_back(readFile(entry.path()));
        } else if (std::filesystem::is_regular_file(path, error)) {
            corpus.push_back(readFile(path));
        } else {
            std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 2;
        }
    }
    for (const Bytes& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());
    Random random(seed);
    const Bytes empty;
    for (std::uint64_t run = 0; run < runs; ++run) {
        const Bytes& base = corpus.empty() ? empty : corpus[random.below(corpus.size())];
        const Bytes input = mutate(base, corpus, random, maxLength);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("Done: %zu corpus inputs and %llu changed ones (seed %llu), no fault\n", corpus.size(),
                static_cast<unsigned long long>(runs), static_cast<unsigned long long>(seed));
    return 0;
}
