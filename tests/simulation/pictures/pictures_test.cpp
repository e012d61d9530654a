// Oracles: PIL's bounding box of the pixels that are not near white (crop_oracle.py) for the
// cropping; golden pictures under tests/fixtures/sim/, reviewed by eye, compared with
// ImageMagick's compare (-metric AE -fuzz 2%, at most 0.5 % of the pixels differing).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "document/document.h"
#include "gpu/gl/gl_steps.h"
#include "gpu/gl/gl_types.h"
#include "imaging/png/png.h"
#include "simulation/pictures/pictures.h"
#include "simulation/simulation_gl_test.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// Makes 3D pictures of cut sheets from a small two-sheet document and checks the pictures, their
// keys and the state left behind. A test names the sheets and sides it wants with
// setWantedPictures, then drives the work with makePictures in budgeted steps or makeAllPictures
// in one go, and looks results up by key with pictureFor. Both drivers share the one job held in
// partPictures, so the wanted list is set first, and emptying it drops the job and the finished
// pictures. Some tests swap GL functions for failing ones or call the step, status and cropping
// functions directly.
std::shared_ptr<Tool> pictureTool(ToolKind kind, double diameter, double angle = 0) {
  auto t = std::make_shared<Tool>();
  t->kind = kind;
  t->diameter = diameter;
  t->includedAngle = angle;
  t->feedRate = 1200;
  t->plungeRate = 300;
  return t;
}

// A pocket of rows, a V groove and a profile around a disc, on a sheet and side.
ToolpathPtr pictureToolpath(std::int64_t id, std::int64_t sheet, std::int64_t side, double cx,
                            double cy, int kind) {
  ToolpathPtr tp = newToolpath("t" + std::to_string(id), "Pocket",
                               kind == 1 ? pictureTool(tkVBit, 6, 90) : pictureTool(tkEndMill, 4));
  tp->id = id;
  tp->sheet = sheet;
  tp->side = side;
  tp->seconds = 60.5 + static_cast<double>(id);
  tp->color = {0.9f, 0.2f, 0.1f};
  tp->homeX = cx;
  tp->homeY = cy;
  tp->homeZ = 5;
  if (kind == 0) {
    // The rows zigzag: even rows end at cx + 15, odd ones at cx - 15, and each is followed by a
    // step of 2.5 in y. With a tool 4 wide, neighbouring rows overlap by 1.5, so no ridge is left
    // between them.
    addFeed(*tp, cx - 15, cy - 10, -3, 0);
    for (int row = 0; row <= 8; ++row) {
      double y = cy - 10 + 2.5 * row;
      addFeed(*tp, row % 2 ? cx - 15 : cx + 15, y, -3, 0);
      addFeed(*tp, row % 2 ? cx - 15 : cx + 15, y + 2.5, -3, 0);
    }
  } else if (kind == 1) {
    addFeed(*tp, cx - 20, cy, -2, 0);
    addFeed(*tp, cx + 20, cy + 8, -2, 0);
  } else {
    // The circle starts at angle 0 and k = 48 comes back to it, so the ring closes. A depth of 13
    // goes through both sheets, 12 and 8 thick, and the tool's radius of 2 leaves a disc of radius
    // 12 inside the path of radius 14.
    addFeed(*tp, cx + 14, cy, -13, 0);
    for (int k = 1; k <= 48; ++k)
      addFeed(*tp, cx + 14 * std::cos(kTwoPi * k / 48), cy + 14 * std::sin(kTwoPi * k / 48), -13,
              0);
  }
  addRapid(*tp, cx, cy, 5);
  return tp;
}

// Each test gets its own app state, so pictures, jobs and edits to the document don't carry over
// to the next one.
class PartPicturesTest : public test::SimulationGlTest {
 protected:
  void SetUp() override {
    SimulationGlTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before a renderer is built on a GL setup that failed.
    if (HasFatalFailure()) return;
    app_ = newAppState(nullptr);
    app_->renderer3d = newRenderer3D();
    // 256 is the lowest resolution a picture job accepts, which keeps the simulations small;
    // OtherSideIsCutFirstAndTurnedOver relies on this number.
    app_->settings.simResolution = 256;
    DocumentPtr doc = newDocument();
    doc->job.width = 120;
    doc->job.height = 80;
    doc->job.thickness = 12;
    doc->baseWidth = 120;
    doc->baseHeight = 80;
    doc->baseThickness = 12;
    doc->job.origin = soBottomLeft;
    doc->job.doubleSided = true;
    doc->job.flipHorizontal = true;
    doc->sheetNames = {"A", "B"};
    Sheet b;
    b.width = 90;
    b.height = 60;
    b.thickness = 8;
    doc->sheets = {Sheet{}, b};
    // Sheet A has both sides cut; sheet B only its top.
    doc->toolpaths = {pictureToolpath(1, 0, 0, 40, 40, 0), pictureToolpath(2, 0, 0, 80, 30, 1),
                      pictureToolpath(3, 0, 1, 70, 45, 2), pictureToolpath(4, 1, 0, 45, 30, 2),
                      pictureToolpath(5, 1, 0, 45, 30, 1)};
    app_->doc = doc;
    // A quarter of the 1800 x 1200 used by the full-size tests, in the same 3:2 shape. The small
    // goldens were made at this size, so changing it means new goldens.
    partPicturesOf(*app_).pictureWidth = 450;
    partPicturesOf(*app_).pictureHeight = 300;
  }
  void TearDown() override {
    // The app state goes before the base fixture is torn down, because it holds the renderer made
    // after the base was set up.
    dropAppState(app_);
    SimulationGlTest::TearDown();
  }
  AppStateRef app_;
};

// Compares a picture with its golden PNG; TORLEN_GOLDEN_OUT names a folder to write it into.
void expectLikeGolden(const PageImage& picture, const std::string& name) {
  // ASSERT in a helper leaves the helper, not the calling test, so a missing picture is reported
  // and the next golden is still compared.
  ASSERT_TRUE(picture);
  ImagePtr image = newImage(picture->width, picture->height, 4);
  for (std::int64_t k = 0; k < picture->width * picture->height; ++k) {
    // The picture has three bytes a pixel and the PNG image four: pixel 10 is read from bytes 30
    // to 32 and written to 40 to 42, with its alpha at 43.
    auto i = static_cast<std::size_t>(k);
    std::copy_n(picture->rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3,
                image->pixels.begin() + static_cast<std::ptrdiff_t>(4 * i));
    image->pixels[4 * i + 3] = 255;
  }
  test::TempDir dir;
  std::filesystem::path got = dir / (name + ".png");
  test::writeFile(got, encodePng(*image, true));
  // The copy is made before the golden is looked for, so a new golden can be written out even when
  // there is none to compare with yet.
  if (const char* out = std::getenv("TORLEN_GOLDEN_OUT"))
    std::filesystem::copy_file(got, std::filesystem::path(out) / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing);
  std::string golden =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/fixtures/sim/" + name + ".png";
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  // compare prints the metric on stderr, hence 2>&1, and null: discards the difference image. Its
  // exit code is not looked at, since it also reports images that merely differ; the printed count
  // decides.
  test::CommandResult r =
      test::runCommand("compare -metric AE -fuzz 2% " + test::shellQuote(got.string()) + " " +
                       test::shellQuote(golden) + " null: 2>&1");
  // Output without any digit, such as a plain error message, fails here with its text shown
  // instead of as an exception from std::stod.
  ASSERT_NE(r.output.find_first_of("0123456789"), std::string::npos) << r.output;
  double differing = std::stod(r.output);
  // The limit follows the cropped size: a picture of 400 x 250 may differ in 500 pixels.
  EXPECT_LE(differing, 0.005 * static_cast<double>(picture->width * picture->height))
      << name << ": " << r.output;
}

TEST_F(PartPicturesTest, EverySheetAndSideLikeItsGolden) {
  // All four sides are asked for, but the underside of sheet B has an empty key and is left out.
  // The remaining three keep the order of the request, which the indices 0 to 2 below depend on.
  setWantedPictures(*app_, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  const PartPicturesState& p = *app_->partPictures;
  ASSERT_EQ(p.wantedPictures.size(), 3u) << "sheet B's underside has nothing to cut";
  EXPECT_TRUE(pictureSettled(*app_, pictureKey(*app_, 1, 1)));
  EXPECT_EQ(pendingPictures(*app_), 3);
  // Copies, not references: the pictures are drawn with the renderer that the 3D view also uses,
  // and its matrix and camera have to be compared with their values from before.
  const Mat4 viewProj = app_->renderer3d->viewProj;
  const OrbitCamera camera = app_->renderer3d->camera;
  EXPECT_TRUE(makeAllPictures(*app_));
  EXPECT_EQ(pendingPictures(*app_), 0);
  EXPECT_EQ(pictureStatusText(*app_), "");
  EXPECT_FALSE(p.currentPictureJob);
  // The shared renderer is as it was, projection included.
  EXPECT_EQ(std::memcmp(&app_->renderer3d->viewProj, &viewProj, sizeof viewProj), 0);
  EXPECT_EQ(app_->renderer3d->camera.yaw, camera.yaw);
  EXPECT_EQ(app_->renderer3d->camera.width, camera.width);
  expectLikeGolden(pictureFor(*app_, p.wantedPictures[0].key), "sheet_a_top");
  expectLikeGolden(pictureFor(*app_, p.wantedPictures[1].key), "sheet_a_bottom");
  expectLikeGolden(pictureFor(*app_, p.wantedPictures[2].key), "sheet_b_top");
  EXPECT_FALSE(makePictures(*app_, 30)) << "nothing left to make";
}

// Calls makePictures(30) as the frames do, a millisecond apart while the worker has the job,
// until no picture is pending (at most 20000 calls); how many calls that took.
int makePicturesInFrames(AppState& app) {
  int calls = 0;
  while (pendingPictures(app) > 0 && calls < 20000) {
    // 30 is the time budget of one call. A call may finish the last picture, so the job is read
    // again after it and can be null.
    makePictures(app, 30);
    ++calls;
    const PictureJob& job = app.partPictures->currentPictureJob;
    if (!job) continue;
    // nextPictureStep never goes below 64 segments, so a slow machine still gets ahead with each
    // cutting step.
    EXPECT_GE(job->stepSegments, 64);
    EXPECT_NE(pictureStatusText(app).find("Making 3D picture"), std::string::npos);
    // Without the pause the loop could use up its 20000 calls while the worker is still busy; with
    // it, the worker has at least 20 seconds.
    if (job->task) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return calls;
}

// Pixels of a and b (same size) whose channels differ by more than 5 of 255.
std::int64_t differingPixels(const PageImage& a, const PageImage& b) {
  std::int64_t n = 0;
  // Steps through whole pixels. The break counts a pixel once however many of its channels differ;
  // 100 against 105 still passes as equal, 100 against 106 does not.
  for (std::size_t i = 0; i + 2 < a->rgb.size(); i += 3)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int{a->rgb[i + c]} - int{b->rgb[i + c]}) > 5) {
        ++n;
        break;
      }
  return n;
}

// The picture made within the budget, in tiles across calls with the turn and the cropping on
// the worker, is the one made in one pass: the same size, at most 0.1 % of its pixels apart.
TEST_F(PartPicturesTest, FullSizePictureInStepsWithinTheBudget) {
  // This reference stays valid over the changes of the wanted list below, because they alter the
  // state in place.
  PartPicturesState& p = partPicturesOf(*app_);
  p.pictureWidth = 1800;
  p.pictureHeight = 1200;
  for (auto [sheet, side, name] :
       {std::tuple{1, 0, "sheet B"}, std::tuple{0, 0, "sheet A, turned over"}}) {
    SCOPED_TRACE(name);
    setWantedPictures(*app_, {{sheet, side}});
    // More than one call shows that the work really was split; a picture finished in a single call
    // would leave the steps untested.
    EXPECT_GT(makePicturesInFrames(*app_), 1);
    ASSERT_EQ(pendingPictures(*app_), 0);
    // A copy of the key, because the wanted list it comes from is emptied before the second
    // picture is made.
    const std::string key = p.wantedPictures[0].key;
    PageImage picture = pictureFor(*app_, key);
    ASSERT_TRUE(picture);
    // Cropping has to have taken something off both the width and the height, while a width above
    // 600 rules out a picture cut down to a fragment.
    EXPECT_LT(picture->width, 1800);
    EXPECT_LT(picture->height, 1200);
    EXPECT_GT(picture->width, 600);
    EXPECT_TRUE(picture->alpha.empty()) << "an opaque picture";
    if (sheet == 1) expectLikeGolden(picture, "sheet_b_top_full");
    // Emptying the list drops the finished picture. Otherwise its key would still be settled, and
    // makeAllPictures would have nothing to do and hand back the picture it should be compared
    // with.
    setWantedPictures(*app_, {});
    setWantedPictures(*app_, {{sheet, side}});
    ASSERT_TRUE(makeAllPictures(*app_));
    PageImage once = pictureFor(*app_, key);
    ASSERT_TRUE(once);
    // The sizes must agree before the pixels are compared, as differingPixels walks both buffers
    // with one index.
    ASSERT_EQ(once->width, picture->width);
    ASSERT_EQ(once->height, picture->height);
    // For a picture of 1000 x 800 this allows 800 pixels.
    EXPECT_LE(differingPixels(once, picture), picture->width * picture->height / 1000);
  }
}

// Dropping the picture at any stage frees the job at once, its targets included, and a task the
// worker still runs ends harmlessly; the picture wanted next is made as usual.
TEST_F(PartPicturesTest, CancelledAtEveryStage) {
  // The stages are listed in the order a job goes through them; the loop below compares them by
  // value and so depends on that order.
  for (int stage : {psRestart, psCut, psMeasure, psTarget, psDraw, psRead, psImage}) {
    SCOPED_TRACE(stage);
    setWantedPictures(*app_, {{0, 0}});
    PartPicturesState& p = *app_->partPictures;
    for (int calls = 0; calls < 20000; ++calls) {
      // A budget this small makes each call do as little as it can, so the job can be caught at
      // each stage. A call may still pass a stage, hence >= and not ==.
      makePictures(*app_, 0.001);
      // Leaving when the job is gone lets the ASSERT after the loop report it, instead of starting
      // over with further calls.
      if (!p.currentPictureJob || p.currentPictureJob->stage >= stage) break;
    }
    ASSERT_TRUE(p.currentPictureJob);
    // This second owner keeps the job object alive after the state lets go of it, so that its
    // task, target and simulation can still be inspected.
    PictureJob job = p.currentPictureJob;
    setWantedPictures(*app_, {});
    EXPECT_FALSE(p.currentPictureJob);
    EXPECT_FALSE(job->task);
    EXPECT_FALSE(job->target);
    EXPECT_FALSE(gpuTextureAlive(job->sim->depthTexture));
  }
  // The other sheet is made to its end, which shows that none of the cancelled jobs blocks the
  // next one.
  setWantedPictures(*app_, {{1, 0}});
  makePicturesInFrames(*app_);
  EXPECT_TRUE(pictureFor(*app_, app_->partPictures->wantedPictures[0].key));
}

TEST_F(PartPicturesTest, KeysFollowWhatThePictureShows) {
  const std::string key = pictureKey(*app_, 0, 0);
  // rfind with position 0 tests for a prefix. The key opens with sheet, side, stock size, origin
  // and the height that counts as zero.
  EXPECT_EQ(key.rfind("0/0/120x80x12/Bottom Left/Material Surface/", 0), 0u) << key;
  EXPECT_NE(key.find("/flip1/3:"), std::string::npos) << "the other side first: " << key;
  // A toolpath recomputed into the same storage (same address, same count) gets a new key.
  Toolpath& tp = *app_->doc->toolpaths[0];
  // The edit below changes a move without moving the storage, so a key built from the address and
  // the count would stay the same. The key has to depend on the values of the moves.
  const Move* address = tp.moves.data();
  tp.moves[3].z -= 0.5;
  ASSERT_EQ(tp.moves.data(), address);
  EXPECT_NE(pictureKey(*app_, 0, 0), key);
  // Adding 0.5 to -3.5 gives exactly -3 in binary, so the old key must come back unchanged.
  tp.moves[3].z += 0.5;
  EXPECT_EQ(pictureKey(*app_, 0, 0), key);
  // The diameter stays at 5 from here on, so the keys below already differ from the first one; the
  // text /flip0/ is what shows that the flip setting is in the key.
  tp.tool->diameter = 5;
  EXPECT_NE(pictureKey(*app_, 0, 0), key);
  app_->doc->job.flipHorizontal = false;
  EXPECT_NE(pictureKey(*app_, 0, 0), key);
  EXPECT_NE(pictureKey(*app_, 0, 0).find("/flip0/"), std::string::npos);
  // Disabled or empty toolpaths show nothing: the empty key, settled and never wanted.
  for (const ToolpathPtr& t : app_->doc->toolpaths)
    if (t->sheet == 1) t->enabled = false;
  EXPECT_EQ(pictureKey(*app_, 1, 0), "");
  EXPECT_TRUE(pictureSettled(*app_, ""));
  // Both sides of sheet B now have the empty key, so the list stays empty and makePictures reports
  // that there was nothing to do.
  setWantedPictures(*app_, {{1, 0}, {1, 1}});
  EXPECT_TRUE(app_->partPictures->wantedPictures.empty());
  EXPECT_EQ(pendingPictures(*app_), 0);
  EXPECT_FALSE(makePictures(*app_, 0));
  EXPECT_TRUE(app_->partPictures->partPictures.empty()) << "never made";
}

TEST_F(PartPicturesTest, OtherSideIsCutFirstAndTurnedOver) {
  const std::string key = pictureKey(*app_, 0, 0);
  // The job is made directly, not through the wanted list, so nothing else frees its simulation;
  // the test does that at its end.
  PictureJob job = newPictureJob(*app_, 0, 0, key);
  // Counts the moves of the other side on its own, by queueing each toolpath into a scratch
  // simulation of the same stock: 120 x 80, from -12 to 0, at resolution 256.
  std::int64_t otherSide = 0;
  for (const ToolpathPtr& t : pictureToolpaths(*app_, 0, 1)) {
    StockSim s = newStockSim({0, 0}, 120, 80, -12, 0, 256);
    queueToolpath(*s, *t, t->color);
    otherSide += simMoveCount(*s);
  }
  // With a count of 0 the comparison below would say nothing about the order of the two sides.
  ASSERT_GT(otherSide, 0);
  // flipIndex is the number of moves queued before the sheet is turned, so it equals the other
  // side's count when that side comes first.
  EXPECT_EQ(job->sim->flipIndex, otherSide);
  EXPECT_TRUE(job->sim->flipAcrossColumns);
  EXPECT_FALSE(job->sim->showToolpathColours);
  EXPECT_TRUE(job->sim->noCheckpoints);
  EXPECT_EQ(job->sim->cols, 256) << "the resolution setting clamped to 256 ... 1536";
  advanceStockSim(*job->sim, -1);
  EXPECT_TRUE(job->sim->flipped);
  // Side 1 of a sheet whose other side has nothing is never turned over.
  PictureJob single = newPictureJob(*app_, 1, 0, pictureKey(*app_, 1, 0));
  // -1 stands for no turn at all; 0 would be a turn before the first move.
  EXPECT_EQ(single->sim->flipIndex, -1);
  advanceStockSim(*single->sim, -1);
  EXPECT_FALSE(single->sim->flipped);
  releaseStockSimGpu(*job->sim);
  releaseStockSimGpu(*single->sim);
}

TEST_F(PartPicturesTest, DroppedPicturesFreeTheirTexturesAndCancelTheJob) {
  setWantedPictures(*app_, {{1, 0}});
  ASSERT_TRUE(makeAllPictures(*app_));
  PartPicturesState& p = *app_->partPictures;
  // Holding the picture here keeps its address from being reused, so an empty previewTextures
  // below cannot come from a mix-up of pointers.
  PageImage shown = pictureFor(*app_, p.wantedPictures[0].key);
  ASSERT_TRUE(shown);
  GpuTexture texture = newGpuTexture(4, 4, tfRGBA8, {}, false, true);
  // Puts in an entry like that of a picture on show: keyed by the picture's address and holding
  // both the picture and its texture.
  app_->previewTextures[shown.get()] = {shown, texture};
  setWantedPictures(*app_, {{0, 0}});
  makePictures(*app_, 0.001);  // a job is in progress after one small step
  ASSERT_TRUE(p.currentPictureJob);
  // Keeps the simulation object alive past the cancelled job, so that its texture handle can be
  // asked about afterwards.
  StockSim running = p.currentPictureJob->sim;
  EXPECT_TRUE(app_->previewTextures.empty());
  EXPECT_FALSE(gpuTextureAlive(texture));
  setWantedPictures(*app_, {});
  EXPECT_FALSE(p.currentPictureJob);
  EXPECT_FALSE(gpuTextureAlive(running->depthTexture)) << "the job's simulation was freed at once";
  EXPECT_TRUE(p.partPictures.empty());
}

TEST_F(PartPicturesTest, FailingStepGivesThePictureUpOnce) {
  setWantedPictures(*app_, {{1, 0}, {0, 0}});
  // The GL functions are called through pointers, so a lambda without captures can take the place
  // of one. The real pointer is kept to be put back.
  auto real = gl::glDrawArraysInstanced;
  gl::glDrawArraysInstanced = [](gl::GLenum, gl::GLint, gl::GLsizei, gl::GLsizei) {
    throw ValueError("the draw failed");
  };
  // The job is made and its stock set up in the first calls; the first cut fails.
  const PartPicturesState& p = *app_->partPictures;
  bool thrown = false;
  for (int calls = 0; calls < 100 && !thrown; ++calls) {
    try {
      makePictures(*app_, 30);
    } catch (const ValueError&) {
      // The exception passes through makePictures to its caller; the checks after the loop show
      // that the state was tidied up on the way.
      thrown = true;
    }
    if (!thrown) {
      ASSERT_TRUE(p.currentPictureJob);
    }
  }
  // The real draw has to be back before makeAllPictures runs, since the second picture needs it.
  gl::glDrawArraysInstanced = real;
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(p.currentPictureJob);
  // The failed key is settled with no picture. That stops it from being tried again on each call,
  // and one of the two wanted pictures remains pending.
  EXPECT_TRUE(pictureSettled(*app_, p.wantedPictures[0].key));
  EXPECT_FALSE(pictureFor(*app_, p.wantedPictures[0].key));
  EXPECT_EQ(pendingPictures(*app_), 1);
  EXPECT_TRUE(makeAllPictures(*app_));
  EXPECT_TRUE(pictureFor(*app_, p.wantedPictures[1].key)) << "the next picture goes on";
  // A job the GPU cannot make is settled without a picture, and the call ends there.
  app_->doc->baseWidth = kNaN;
  setWantedPictures(*app_, {{0, 0}});
  // True although no picture comes out: giving up a job counts as work done in this call, even
  // with a budget of 0.
  EXPECT_TRUE(makePictures(*app_, 0));
  EXPECT_TRUE(pictureSettled(*app_, app_->partPictures->wantedPictures[0].key));
  EXPECT_EQ(pendingPictures(*app_), 0);
}

TEST(PartPictures, StepSizeAndStatus) {
  // 4000 segments that took 120 of a budget of 30 suggest 4000 x 30 / 120 = 1000, and half of that
  // is expected, which leaves room for a slower step.
  EXPECT_EQ(nextPictureStep(4000, 30, 120), 500);
  EXPECT_EQ(nextPictureStep(100, 30, 0), 200) << "at most twice the step";
  EXPECT_EQ(nextPictureStep(4000, 30, 1e6), 64) << "at least 64";
  AppStateRef app = newAppState(nullptr);
  PartPicturesState& p = partPicturesOf(*app);
  p.wantedPictures = {{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}};
  // A null entry means settled without a picture. With a and b settled, c is the third of 3.
  p.partPictures["a"] = nullptr;
  p.partPictures["b"] = nullptr;
  // Bare objects without any GPU resources are enough, since the status text reads nothing but the
  // segments and drawnCount of the job's simulation.
  p.currentPictureJob = std::make_shared<PictureJobObject>();
  p.currentPictureJob->sim = std::make_shared<StockSimObject>();
  p.currentPictureJob->sim->segments.resize(1000);
  // 459 of 1000 is 45.9 %, and the text shows 45, so the share is cut off, not rounded.
  p.currentPictureJob->sim->drawnCount = 459;
  EXPECT_EQ(pictureStatusText(*app), "Making 3D picture 3 of 3 (45%)...");
  // With no segments there is no share to work out, and the text leaves the percentage away
  // instead of dividing by zero.
  p.currentPictureJob->sim->segments.clear();
  EXPECT_EQ(pictureStatusText(*app), "Making 3D picture 3 of 3...");
  EXPECT_TRUE(pictureSettled(*app, ""));
  EXPECT_TRUE(pictureSettled(*app, "a"));
  EXPECT_FALSE(pictureSettled(*app, "c"));
}

TEST(PartPictures, CropIsPilsBoundingBoxWithMargin) {
  struct Case {
    std::int64_t w, h;
    std::vector<std::array<std::int64_t, 4>> marks;  // x, y, w, h of near-black squares
    std::uint8_t level;                              // the marks' grey (250 counts as white)
  };
  // The cases are a blank image, a square well inside, marks so near the edges that the margin is
  // cut off at the border on every side, and a grey of 250 that is still white. In the third, 249
  // is the lightest grey that counts as content.
  const Case cases[] = {
      {1800, 1200, {}, 0},
      {400, 300, {{100, 100, 10, 10}}, 0},
      {400, 300, {{5, 250, 3, 40}, {380, 2, 20, 1}}, 249},
      {400, 300, {{50, 60, 7, 7}}, 250},
  };
  for (const Case& c : cases) {
    ImagePtr image = newImage(c.w, c.h, 4);
    std::fill(image->pixels.begin(), image->pixels.end(), 255);
    // The marks go into the green channel alone, so the cropping has to look at more than red to
    // find them.
    for (auto [x, y, w, h] : c.marks)
      for (std::int64_t j = y; j < y + h; ++j)
        for (std::int64_t i = x; i < x + w; ++i)
          image->pixels[static_cast<std::size_t>((j * c.w + i) * 4 + 1)] = c.level;
    ImagePtr got = cropToContent(*image);
    test::TempDir dir;
    test::writeFile(dir / "in.png", encodePng(*image, true));
    std::string box =
        test::runOrFail(std::string(test::kSystemPython) + " " +
                        test::shellQuote(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                         "/tests/simulation/pictures/crop_oracle.py") +
                        " " + test::shellQuote((dir / "in.png").string()));
    // When the oracle finds no content, the image has to come back whole and unchanged.
    if (box.rfind("none", 0) == 0) {
      EXPECT_EQ(got->width, c.w);
      EXPECT_EQ(got->height, c.h);
      EXPECT_EQ(got->pixels, image->pixels);
      continue;
    }
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%ld %ld %ld %ld", &x0, &y0, &x1, &y1), 4) << box;
    // The oracle's corners are both inside the box, hence the + 1.
    ASSERT_EQ(got->width, x1 - x0 + 1);
    ASSERT_EQ(got->height, y1 - y0 + 1);
    // Comparing the pixels at the box's offset catches a crop of the right size taken from the
    // wrong place.
    for (std::int64_t y = 0; y < got->height; ++y)
      for (std::int64_t x = 0; x < got->width; ++x)
        ASSERT_EQ(got->pixels[static_cast<std::size_t>((y * got->width + x) * 4 + 1)],
                  image->pixels[static_cast<std::size_t>(((y + y0) * c.w + x + x0) * 4 + 1)]);
  }
  ImagePtr square = newImage(400, 300, 4);
  std::fill(square->pixels.begin(), square->pixels.end(), 255);
  for (std::int64_t j = 100; j < 110; ++j)
    for (std::int64_t i = 100; i < 110; ++i)
      square->pixels[static_cast<std::size_t>((j * 400 + i) * 4)] = 0;
  ImagePtr cropped = cropToContent(*square);
  // The square is 10 wide and the margin 30 on each side: 30 + 10 + 30 = 70.
  EXPECT_EQ(cropped->width, 70);
  EXPECT_EQ(cropped->height, 70);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Without multisampled targets the picture is made without multisampling; without either, the
// key is settled with no picture.
TEST_F(PartPicturesTest, MultisamplingFallsBackToNoneThenToNoPicture) {
  PartPicturesState& p = partPicturesOf(*app_);
  p.pictureWidth = 1800;  // targets of 8 MiB and more, which the memory budget checks
  p.pictureHeight = 1200;
  auto real = gl::glRenderbufferStorageMultisample;
  // Allocates nothing, so the multisampled renderbuffer has no storage and its framebuffer cannot
  // be completed.
  gl::glRenderbufferStorageMultisample = [](gl::GLenum, gl::GLsizei, gl::GLenum, gl::GLsizei,
                                            gl::GLsizei) {};
  setWantedPictures(*app_, {{1, 0}});
  {
    gl::forgetGlTextureLimits();
    // Leaves at most 4 MiB above what is in use. An 1800 x 1200 target with 4 bytes a pixel takes
    // about 8.2 MiB, so the plain target fails as well.
    test::ScopedEnv budget("TORLEN_GL_MEMORY_MB",
                           std::to_string(gl::glTextureTotal() / 1048576 + 4));
    EXPECT_TRUE(makeAllPictures(*app_));
  }
  // The limits are remembered once read. They are forgotten before the block so that the small
  // budget is seen, and again here, after the variable is restored, so that it no longer counts.
  gl::forgetGlTextureLimits();
  const std::string key = p.wantedPictures[0].key;
  EXPECT_TRUE(pictureSettled(*app_, key));
  EXPECT_FALSE(pictureFor(*app_, key)) << "no target could be made";
  // Drops the settled key; otherwise it would count as dealt with and no second attempt would be
  // made.
  setWantedPictures(*app_, {});
  setWantedPictures(*app_, {{1, 0}});
  EXPECT_TRUE(makeAllPictures(*app_));
  gl::glRenderbufferStorageMultisample = real;
  PageImage plain = pictureFor(*app_, key);
  ASSERT_TRUE(plain) << "made without multisampling";
  EXPECT_GT(plain->width, 600);
}

}  // namespace
}  // namespace torlen
