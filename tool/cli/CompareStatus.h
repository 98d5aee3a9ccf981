// The exit statuses of vexil compare: one for each verdict, so that a
// pipeline can tell a warning from a failure and both from images it could
// not compare, and one for a report that never arrived (standard output
// full or gone), which would otherwise pass for the verdict. 1 keeps its old
// meaning, "the images differ beyond the failure thresholds", and 2 is the
// tool's status for a bad command line.
#ifndef VEXIL_TOOL_CLI_COMPARE_STATUS_H
#define VEXIL_TOOL_CLI_COMPARE_STATUS_H

namespace vexil::host {

enum CompareStatus : int {
    kComparePass = 0,
    kCompareFailure = 1,
    kCompareBadCommandLine = 2,
    kCompareWarning = 3,
    kCompareDifferentSizes = 4,
    kCompareUnreadable = 5,
    kCompareReportUnwritten = 6,
};

// The table as vexil compare --help ends; the README lists the same rows.
inline constexpr const char* kCompareStatusHelp =
    "Exit status:\n"
    "  0  PASS: within the thresholds\n"
    "  1  FAILURE: more than --failpercent of the pixels differ by more than --fail, or one by more than --hardfail\n"
    "  2  a bad command line\n"
    "  3  WARNING: within the failure thresholds, but more than --warnpercent of the pixels differ by more than --warn\n"
    "  4  the images differ in size\n"
    "  5  an image cannot be read, or the difference image cannot be written\n"
    "  6  the report cannot be written to standard output (a full disk, say); the verdict is lost with it\n";

}  // namespace vexil::host

#endif  // VEXIL_TOOL_CLI_COMPARE_STATUS_H
