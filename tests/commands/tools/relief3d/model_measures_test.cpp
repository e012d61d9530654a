#include "commands/tools/relief3d/model_measures.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/command_fixtures.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"

namespace torlen {
namespace {

const std::string kTooDeep = " deep but the material is only ";
const std::string kAbove = " above the top of the material; the toolpaths cut it flat there.";

// A 100 x 100 x 20 mm job with a live relief of 2 mm cells; its zero plane (the model's depth
// below the stock top) is set per case.
class ModelMeasuresTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = test::commandApp(100, 100, rsStandard, 20);
    app_->relief = newRelief(100, 100, {0, 0}, 50);
  }
  Relief& relief() { return *app_->relief; }
  // A leaf whose heights run from 1 to 2.5 mm, standing on the zero plane.
  ComponentRef leaf(std::int64_t x) { return test::commandLeaf(relief(), x, 10, 7, 3); }
  void plane(double depth) {
    setPlaneHeight(relief(), 0, depth);
    refreshRelief(relief());
  }
  AppStateRef app_;
};

TEST_F(ModelMeasuresTest, TheDepthWarningStartsPastTwoHundredthsOfAMillimetre) {
  leaf(5);
  plane(20.02);
  EXPECT_EQ(modelFitWarning(*app_), "");
  plane(20.021);
  EXPECT_EQ(modelFitWarning(*app_), "The model is 20.02 mm" + kTooDeep +
                                        "20 mm thick, so its bottom 0.02 mm will not be "
                                        "carved.");
  EXPECT_NEAR(modelExcess(*app_).first, 0.021, 1e-9);
  // In inches with three decimals: 1 in of material, the model 1.05 in deep.
  JobSetup job = app_->doc->job;
  job.units = unInches;
  job.thickness = 25.4;
  test::setCommandJob(*app_, job);
  plane(25.4 * 1.05);
  EXPECT_EQ(modelFitWarning(*app_), "The model is 1.05 in" + kTooDeep +
                                        "1 in thick, so its bottom 0.05 in will not be "
                                        "carved.");
  EXPECT_EQ(formatDocLength(*app_, 25.4 * 0.12345), "0.123 in");
}

TEST_F(ModelMeasuresTest, AModelAboveTheTopIsMeasuredFromRaisingShownComponentsOnly) {
  leaf(5);
  plane(10);
  EXPECT_EQ(modelFitWarning(*app_), "");
  EXPECT_NEAR(modelTopGap(*app_), 10 - 2.5, 1e-6);
  // A subtract component that stands high, and a hidden raising one, are never counted.
  const ComponentRef cut = leaf(20);
  cut->mode = cmSubtract;
  cut->topGap = -40;
  const ComponentRef hidden = leaf(30);
  hidden->hidden = true;
  hidden->topGap = -30;
  relief().dirty = true;
  EXPECT_NEAR(modelTopGap(*app_), 10 - 2.5, 1e-6);
  EXPECT_EQ(shownComponents(*app_).size(), 2u);
  // A plane 0.5 mm under the leaf's top.
  plane(2);
  EXPECT_NEAR(modelTopGap(*app_), -0.5, 1e-6);
  EXPECT_NEAR(modelExcess(*app_).second, 0.5, 1e-6);
  EXPECT_EQ(modelFitWarning(*app_), "Part of the model stands 0.5 mm" + kAbove);
  // Deeper than the material with a part above its top.
  test::commandLeaf(relief(), 40, 10, 2, 2, 22);
  plane(21);
  const std::string both = modelFitWarning(*app_);
  EXPECT_EQ(both.find("The model is 21"), 0u) << both;
  EXPECT_NE(both.find(" will not be carved. Part of the model stands "), std::string::npos) << both;
}

TEST_F(ModelMeasuresTest, FitModelStartsFromAPreparedStateAndKeepsTheDetailSetting) {
  leaf(5);
  plane(10);
  beginFitModel(*app_);
  EXPECT_TRUE(app_->reliefHighlight.fitModelMode);
  EXPECT_EQ(app_->view.activeView, 1);
  EXPECT_DOUBLE_EQ(app_->fitModel.fitDetail, 3);
  EXPECT_DOUBLE_EQ(app_->fitModel.fitPercent, 100);
  EXPECT_NEAR(app_->fitModel.fitHeight, 2.5, 1e-6);
  EXPECT_DOUBLE_EQ(app_->fitModel.fitPlane, 10);
  app_->fitModel.fitDetail = 0.5;
  app_->fitModel.fitPercent = 40;
  app_->fitModel.results = {"done"};
  beginFitModel(*app_);
  EXPECT_DOUBLE_EQ(app_->fitModel.fitDetail, 0.5);
  EXPECT_DOUBLE_EQ(app_->fitModel.fitPercent, 100);
  EXPECT_TRUE(app_->fitModel.results.empty());
  // A relief read without top gaps: no gap, no plane.
  relief().legacyHeights = true;
  EXPECT_DOUBLE_EQ(modelTopGap(*app_), 0);
  beginFitModel(*app_);
  EXPECT_DOUBLE_EQ(app_->fitModel.fitPlane, 0);
}

}  // namespace
}  // namespace torlen
