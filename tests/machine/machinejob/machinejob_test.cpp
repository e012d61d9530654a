/*
 * Checks the small helpers around a machine job record: name cleaning, the choice of running time,
 * the step from acknowledged lines to program entries, and the empty start state of its boxes.
 */
#include "machine/machinejob/machinejob.h"

#include <gtest/gtest.h>

namespace torlen {
namespace {

TEST(MachineJobRecord, SafeJobNameKeepsPlainCharacters) {
  struct Case {
    const char* name;
    const char* safe;
  };
  // Unwanted characters are dropped, not replaced, and outer blanks are trimmed; when nothing is
  // left the name falls back to "job".
  const Case cases[] = {
      {"Sign (Grbl)", "Sign Grbl"},
      {"  a/b\\c:d  ", "abcd"},
      {"", "job"},
      {"***", "job"},
      {"plate-2_v1.0", "plate-2_v1.0"},
      {"Schild \xc3\xa4", "Schild"},
      {" ( ) ", "job"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeJobName(c.name), c.safe) << c.name;
}

TEST(MachineJobRecord, JobSecondsPrefersTheLineEstimate) {
  MachineJob job;
  job.seconds = 40;
  EXPECT_EQ(jobSeconds(job), 40);
  job.lineSeconds = {1, 5, 65};
  EXPECT_EQ(jobSeconds(job), 65);
}

TEST(MachineJobRecord, AcknowledgedCountMapsToProgramEntry) {
  MachineJob job;
  job.program = {"G21", std::string(1, kPausePointByte) + "Tool change", "G0 Z5", "M30"};
  EXPECT_EQ(programLineOfEntry(job, 0), 0);
  EXPECT_EQ(programLineOfEntry(job, 1), 1);
  // Two acknowledged lines are entries 0 and 2, so the next entry is 3.
  EXPECT_EQ(programLineOfEntry(job, 2), 3);  // the pause point is passed over
  EXPECT_EQ(programLineOfEntry(job, 3), 4);
  // A count past the end stops at the program's size, 4.
  EXPECT_EQ(programLineOfEntry(job, 9), 4);
}

TEST(MachineJobRecord, NewJobHasEmptyBoxes) {
  const MachineJob job;
  // A minimum above the maximum marks a box that holds no point.
  EXPECT_GT(job.bounds.minX, job.bounds.maxX);
  EXPECT_GT(job.cutBounds.minZ, job.cutBounds.maxZ);
}

}  // namespace
}  // namespace torlen
