/*
 * IdentityWatch guards a long command against a sensor swap by reading the identity in Begin, then
 * following every identity the command's own writes could have produced, and reading it again in
 * End to check that it is one of those. Written moves every candidate by a confirmed write, and
 * MaybeWritten adds one candidate per uncertain write. End and CheckRead can also test a register
 * image read in between. Begin must run first, since it fills the candidate list that the other
 * methods use.
 */
#include "IdentityCheck.h"

#include <algorithm>

namespace klt::cli {
namespace {

// Whether the image read during the work holds this identity. A MAC half the image lacks (a
// read of it that went astray among the extras) is no sign of another sensor.
bool ImageHolds(const ParameterImageCells& image, const SensorIdentity& identity) {
    // An image matches only when IdentityOfImage can build an identity from it, its factory number
    // is the same and SameHardware agrees. An image missing identity cells never matches.
    const std::optional<SensorIdentity> held = IdentityOfImage(image);
    return held && held->factoryNumber == identity.factoryNumber && SameHardware(identity, *held);
}

} // namespace

ExitCode IdentityWatch::Begin(std::ostream& err) {
    std::uint8_t unanswered = 0;
    const auto identity = ReadSensorIdentity(link_.Com(), &unanswered);
    if (!identity) {
        // A refusal and silence end differently: ExitRefused when the sensor said no, ExitNoSensor
        // when it did not answer.
        if (link_.Com().LastReadOutcome() == TAnalogCom::Outcome::Refused) {
            err << kProgramName << ": " << link_.SensorText() << " refused to give its identity (address "
                << int(unanswered) << "); nothing was done\n";
            return ExitRefused;
        }
        err << kProgramName << ": " << link_.SensorText() << " did not give its identity (address "
            << int(unanswered) << "); nothing was done\n";
        return ExitNoSensor;
    }
    before_ = *identity;
    // The candidate list starts as exactly the identity read, so End with no writes in between
    // accepts only that identity.
    expected_ = {before_};
    return ExitSuccess;
}

void IdentityWatch::Written(std::uint8_t address, std::int32_t value) {
    // A confirmed write replaces each candidate in place, so the number of candidates stays the
    // same.
    for (SensorIdentity& identity : expected_)
        identity = identity.With(address, value);
}

// The old candidates are kept and each changed one is added unless the write left it as it was or
// it is already listed. For example, {A} becomes {A, A'}, and a second uncertain write to another
// identity address can give four.
void IdentityWatch::MaybeWritten(std::uint8_t address, std::int32_t value) {
    std::vector<SensorIdentity> more;
    for (const SensorIdentity& identity : expected_) {
        const SensorIdentity changed = identity.With(address, value);
        if (!(changed == identity) &&
            std::find(expected_.begin(), expected_.end(), changed) == expected_.end())
            more.push_back(changed);
    }
    expected_.insert(expected_.end(), more.begin(), more.end());
}

ExitCode IdentityWatch::End(std::ostream& err, const std::string& consequence,
                            const ParameterImageCells* read) {
    std::uint8_t unanswered = 0;
    const auto after = ReadSensorIdentity(link_.Com(), &unanswered);
    if (!after) {
        const bool refused = link_.Com().LastReadOutcome() == TAnalogCom::Outcome::Refused;
        err << kProgramName << ": " << link_.SensorText() << (refused ? " refused to give" : " did not give")
            << " its identity (address " << int(unanswered) << ") after " << command_
            << ": whether the sensor changed during " << command_ << " is unknown; " << consequence << "\n";
        return refused ? ExitRefused : ExitNoSensor;
    }
    // The difference is measured from the front candidate, which MaybeWritten never displaces: the
    // starting identity with only the confirmed writes applied.
    if (std::find(expected_.begin(), expected_.end(), *after) == expected_.end())
        return Changed(err, IdentityDifference(expected_.front(), *after), consequence);
    // The image is tested only once the identity itself checks out, against the identity just read
    // rather than the candidates.
    if (read && !ImageHolds(*read, *after)) {
        // The sensor is the one it was at the start, but the registers read in between came
        // (in part) from another one.
        const auto image = IdentityOfImage(*read);
        return Changed(err,
                       image ? IdentityDifference(*image, *after)
                             : std::string("registers of its identity went unanswered in between"),
                       consequence);
    }
    return ExitSuccess;
}

ExitCode IdentityWatch::CheckRead(std::ostream& err, const std::string& consequence,
                                  const ParameterImageCells& read) {
    // One matching candidate is enough, because after an uncertain write either value is
    // legitimate.
    for (const SensorIdentity& identity : expected_)
        if (ImageHolds(read, identity))
            return ExitSuccess;
    const auto image = IdentityOfImage(read);
    return Changed(err,
                   image ? IdentityDifference(expected_.front(), *image)
                         : std::string("registers of its identity went unanswered in between"),
                   consequence);
}

ExitCode IdentityWatch::Changed(std::ostream& err, const std::string& difference,
                                const std::string& consequence) {
    err << kProgramName << ": the sensor changed during " << command_ << " on " << link_.Name() << " ("
        << difference << "); " << consequence << "\n";
    return ExitRefused;
}

} // namespace klt::cli
