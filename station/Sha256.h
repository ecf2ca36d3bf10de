#pragma once

#include <cstdint>
#include <span>
#include <string>

// The station shows and records the SHA-256 of the parameter file it programs, also in the
// tool's build without Qt, so the hash is computed here rather than by Qt's.
namespace klt::station {

// Lower-case hex, 64 characters.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace klt::station
