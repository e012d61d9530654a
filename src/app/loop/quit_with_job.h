#pragma once

// Quitting, opening a project or starting a new job while a machine job runs, from the answer
// of the job question to the pending action; and stopping the machine before the program ends.

#include <string>
#include <string_view>

namespace torlen {

struct AppState;

// The job question's answer: "stop" stops the job, then quits at once or waits for the job to
// end before the pending action; "save" holds the job to save it.
void answerJobQuestion(AppState& app, std::string_view answer);
// A feed hold of the running job, then the saved-job file is asked for.
void holdJobToSave(AppState& app);
// Once a frame: moves the quit-with-job state on (see UnsavedPromptState).
void quitWithRunningJob(AppState& app);
// The file chosen for the held job: the job file worker writes it. Outside the quit flow the
// paused job is saved and carried on with later.
void jobFileChosen(AppState& app, const std::string& path);

// Before the program ends, normally or by an error: an active job is stopped (a feed hold,
// then a reset once held, so the machine keeps its position) and waited for at most 2 s, the
// link disconnected, and the link's I/O thread and the console log's writer ended.
void stopMachineForExit(AppState& app);

}  // namespace torlen
