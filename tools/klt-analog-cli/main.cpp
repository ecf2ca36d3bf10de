#include "Commands.h"
#include "OutputStreams.h"

#include <cstdio>

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

// The arguments as UTF-8. Windows hands a narrow main() its arguments in the ANSI code page,
// which cannot hold every comment or file name; the wide command line can.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(text.size() - 1);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Units and comments are printed as UTF-8 (µm, °C, umlauts).
    SetConsoleOutputCP(CP_UTF8);
#endif
    // Each line goes out as it is complete, also into a pipe: a production log follows a load
    // as it happens.
    klt::cli::LineFlushingBuffer lines(stdout);
    std::ostream out(&lines);
    return klt::cli::Run(Arguments(argc, argv), out, std::cerr);
}
