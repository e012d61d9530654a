#pragma once

// The editor's model and preview steps that its tests call.

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/posteditor/posteditor.h"
#include "post/post.h"
#include "state/app/state_post_editor.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct UiRect;

// The text of a new post: 68 lines, 1448 bytes, ending with one "\n".
std::string_view newPostTemplate();

// ---- The list and the selection ----

void rebuildPostList(AppState& app);
// loadPostProcessors, rebuildPostList, then the entry with that path selected (no text loaded).
void reloadPostsAndSelect(AppState& app, const std::string& path);
PostListEntry selectedPostEntry(const AppState& app);
// A built-in entry is saved into the user's folder under its own file name.
std::string postSavePath(const AppState& app, const PostListEntry& entry);
bool postTextChanged(const PostEditorState& state);
void runPostChecks(AppState& app);
void selectPost(AppState& app, std::int64_t index);
void selectPostByPath(AppState& app, const std::string& path);

// ---- File actions; each reports in the state's message ----

bool savePost(AppState& app);
void revertPost(AppState& app);
bool createPost(AppState& app, std::string_view name, std::string_view text);
void deletePost(AppState& app);
// True when nothing is unsaved; else raises the save question and keeps what waits for it.
bool confirmLeavePost(AppState& app, PostEditorMode mode, const std::string& path);
void continuePendingAction(AppState& app);
void openImportPostChooser(AppState& app);
void openExportPostChooser(AppState& app);
// The answers to the save question.
void answerSaveQuestion(AppState& app);
void answerDontSave(AppState& app);

// The token combo box: "Insert token...", each VAR of the built post as "[id]  NAME", then the
// built-in text tokens; what each inserts.
struct PostTokenItem {
  std::string text, insert;
};
std::vector<PostTokenItem> postTokenItems(const PostCheck& check);
// Inserts the item's token at the caret as one undo step and focuses the source.
void insertPostToken(AppState& app, std::int64_t choice);

// ---- Names and paths ----

// "My router (mm)" gives "My_router_mm"; an empty result is "post".
std::string postFileName(std::string_view name);
// folder/stem.pp, else folder/stem_2.pp, stem_3.pp ... whichever is free first.
std::string uniquePostPath(const std::string& folder, const std::string& stem);
// The text with its first POST_NAME line replaced by POST_NAME = "name", or such a line put
// first; lines joined by "\n".
std::string setPostNameLine(std::string_view text, std::string_view name);
// Equal after lexical normalisation, byte for byte; false when either is empty.
bool samePath(const std::string& a, const std::string& b);

// ---- The preview ----

// One laser toolpath, or the router's profile (tool 1) and pocket (tool 2).
std::vector<ToolpathPtr> sampleToolpaths(bool laser);
// The G-code of the sample job through the post.
std::string samplePreviewText(const PostPtr& post);
void refreshPostPreview(AppState& app);
// Refreshes the preview when due (0.3 s of UI time after the last change, or at once when
// asked) and otherwise asks for another frame while one is waiting.
void updatePostPreview(AppState& app);
void drawPostPreview(AppState& app, const UiRect& rect);

}  // namespace torlen
