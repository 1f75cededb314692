// The window as ProgressView on Qt: what the view does is RepairWindow's
// (tests/ui/core/repair_window_test.cpp); here, that it lands on the form's
// controls: lblIndexName's text, and prgBar's three values and its fill.
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

TEST(QtProgressViewTest, ShowsTheTextOnLblIndexNameAndTheProgressOnPrgBar) {
  FrmRepairIndexes window{&IdleRun, {}};
  ProgressView& view = window;
  const Controls controls(window);
  for (const char* text : {"tblDossierDbRelation", "Alles afgehandeld", "", "Dossier \xC3\xA9\xE2\x82\xAC"}) {
    view.ShowIndexName(text);
    EXPECT_EQ(controls.lblIndexName->text(), QString::fromUtf8(text));
  }

  ProgressBar* bar = controls.prgBar;
  view.SetProgressRange(500);
  EXPECT_EQ(bar->Max(), 500.0f);
  for (int i = 0; i < 500; ++i) view.AdvanceProgress();
  EXPECT_EQ(bar->Value(), 500.0f);
  EXPECT_EQ(bar->DrawnStep(), bar->Steps()) << "drawn full";
  view.ResetProgress();
  EXPECT_EQ(bar->Min(), 0.0f);
  EXPECT_EQ(bar->Max(), 1.0f);
  EXPECT_EQ(bar->Value(), 0.0f);
  EXPECT_EQ(bar->DrawnStep(), 0) << "drawn empty";
}

}  // namespace
