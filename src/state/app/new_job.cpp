/*
 * Builds the setup a new job starts from; inches give a 12 x 8 x 3/4 inch sheet, held in
 * millimetres (304.8 = 12 x 25.4).
 */
#include "document/document.h"
#include "state/app_state.h"

namespace torlen {

JobSetup defaultJobSetup(const Settings& settings) {
  JobSetup job = defaultJobSetup();
  if (settings.inches) {
    job.units = unInches;
    job.width = 304.8;
    job.height = 203.2;
    job.thickness = 19.05;
  }
  return job;
}

}  // namespace torlen
