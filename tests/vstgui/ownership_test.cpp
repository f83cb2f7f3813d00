/*
 * Checks who holds references to views, and what that means for attachment and redrawing.
 * CountedView adds to a counter when destroyed, so a test can see the moment the last reference
 * goes. The other tests open an offscreen frame and look at its views, dirty area and pixels.
 */
#include "test_views.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

class CountedView : public CView
{
public:
    // The counter belongs to the test and must outlive the view, whose destructor writes to it.
    CountedView(int* destroyed) : CView(CRect(0, 0, 10, 10)), destroyed(destroyed) { }
    ~CountedView() noexcept override { ++*destroyed; }
    int* destroyed;
};

} // namespace

TEST(Ownership, AContainerReleasesItsSubViews)
{
    int destroyed = 0;
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* kept = new CountedView(&destroyed);
    auto* dropped = new CountedView(&destroyed);
    auto* owned = new CountedView(&destroyed);
    container->addView(kept);
    container->addView(dropped);
    container->addView(owned);
    EXPECT_FALSE(container->addView(kept)) << "a view belongs to one container";

    // With false the container hands its reference back instead of dropping it, so kept survives
    // and the test has to call forget() on it at the end.
    EXPECT_TRUE(container->removeView(kept, false));
    EXPECT_FALSE(kept->isSubview());
    EXPECT_TRUE(container->removeView(dropped));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(container->removeView(kept)) << "kept is no longer a sub-view";

    // Takes the remaining sub-view, owned, with it: the count goes from 1 for dropped to 2, and
    // kept makes it 3.
    container->forget();
    EXPECT_EQ(destroyed, 2);
    kept->forget();
    EXPECT_EQ(destroyed, 3);
}

TEST(Ownership, ClosingTheFrameDetachesAndReleasesTheTree)
{
    int destroyed = 0;
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* container = new CViewContainer(CRect(0, 0, 50, 50));
    auto* view = new CountedView(&destroyed);
    container->addView(view);
    f.frame->addView(container);
    EXPECT_FALSE(view->isAttached());
    f.open();
    EXPECT_TRUE(view->isAttached());
    EXPECT_EQ(view->getFrame(), f.frame);
    EXPECT_EQ(view->getParentView(), container);
    // A second reference, so that the view outlives the closing of the frame and can still be
    // asked about its state.
    view->remember();
    f.close();
    EXPECT_FALSE(view->isAttached());
    EXPECT_EQ(view->getFrame(), nullptr);
    EXPECT_EQ(destroyed, 0);
    view->forget();
    EXPECT_EQ(destroyed, 1);
}

TEST(Ownership, ViewsAddedToAnOpenFrameAreAttachedAtOnce)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto& w = f.open();
    // Drawing once first clears what opening left dirty, so the dirty area below comes from the
    // added view alone.
    w.render();
    auto* view = new RecordingView(CRect(10, 10, 20, 20));
    f.frame->addView(view);
    EXPECT_TRUE(view->isAttached());
    EXPECT_EQ(w.getDirtyRect(), CRect(10, 10, 20, 20));
    f.frame->removeView(view);
    EXPECT_TRUE(w.hasDirtyRect());
}

TEST(Ownership, SharedPointersCountReferences)
{
    int destroyed = 0;
    auto first = makeOwned<CountedView>(&destroyed);
    EXPECT_EQ(first->getNbReference(), 1);
    {
        SharedPointer<CView> second = first;
        EXPECT_EQ(first->getNbReference(), 2);
        // A move passes the reference on, so the count stays at 2 and second is empty; the cast
        // below adds one of its own, making 3. Leaving the block drops third and cast, back to 1.
        SharedPointer<CView> third = std::move(second);
        EXPECT_EQ(second.get(), nullptr);
        EXPECT_EQ(first->getNbReference(), 2);
        auto cast = third.cast<CountedView>();
        EXPECT_EQ(cast.get(), first.get());
        EXPECT_EQ(first->getNbReference(), 3);
    }
    EXPECT_EQ(first->getNbReference(), 1);
    // shared() adds a reference to a raw pointer, whereas makeOwned() took over the one the object
    // was born with.
    auto alias = shared<CountedView>(first.get());
    EXPECT_EQ(first->getNbReference(), 2);
    alias = nullptr;
    first = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(Ownership, ResizingTheFrameResizesTheImage)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto& w = f.open();
    w.render();
    f.frame->setSize(300, 200);
    EXPECT_EQ(w.getWidth(), 300);
    EXPECT_EQ(w.getHeight(), 200);
    EXPECT_EQ(w.getDirtyRect(), CRect(0, 0, 300, 200));
    f.frame->setBackgroundColor(kRedCColor);
    w.render();
    // The last pixel of the 300 by 200 image lies outside the old 100 by 100 one, so red here
    // needs the larger image.
    EXPECT_EQ(w.getPixel(299, 199), kRedCColor);
}
