#pragma once

// The maker and the program as the station knows them: the settings key, the folder of the
// history and of the backups all carry these two names, so a user finds everything of this
// program under one maker and one program, whichever of the two programs wrote it.
namespace klt {

inline constexpr char kOrganisation[] = "VQM";
inline constexpr char kApplication[] = "Analog Programmer";

} // namespace klt
