// The hub and the detail screen as a Qt 6 Widgets program would make them:
// the reference bench/startup.sh measures ours against (start-up, the tap).
// The same places, colours, texts and font as ours, so that the harness
// watches the same pixels; a tap on a tile's picture opens the detail screen
// as a second full-screen window, a tap on its back arrow closes it.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <string>

namespace {

const char* const KFiller =
    "Sed ut perspiciatis unde omnis iste natus error sit voluptatem accusantium doloremque laudantium, totam rem "
    "aperiam, eaque ipsa quae ab illo inventore veritatis et quasi architecto beatae vitae dicta sunt explicabo. "
    "Nemo enim ipsam voluptatem quia voluptas sit aspernatur aut odit aut fugit, sed quia consequuntur magni dolores "
    "eos qui ratione voluptatem sequi nesciunt. Neque porro quisquam est, qui dolorem ipsum quia dolor sit amet, "
    "consectetur, adipisci velit, sed quia non numquam eius modi tempora incidunt ut labore et dolore magnam aliquam "
    "quaerat voluptatem. Ut enim ad minima veniam, quis nostrum exercitationem ullam corporis suscipit laboriosam, "
    "nisi ut aliquid ex ea commodi consequatur? Quis autem vel eum iure reprehenderit qui in ea voluptate velit esse "
    "quam nihil molestiae consequatur, vel illum qui dolorem eum fugiat quo voluptas nulla pariatur?";

const QColor KBack(0x1d, 0x1d, 0x1d), KText(0xff, 0xff, 0xff), KShadow(0xa0, 0xa0, 0xa0),
    KInactive(0xbf, 0xcd, 0xdb), KLight(0xe3, 0xe3, 0xe3), KGradient(0xb9, 0xd1, 0xea),
    KGradientInactive(0xd7, 0xe4, 0xf2), KDark(0, 0, 0), KWorkspace(0xab, 0xab, 0xab);

// With AWidth 0 the label stays as wide as its text; otherwise the text wraps at that width. The
// parent owns the label, and the returned pointer lets the caller still change its size.
QLabel* Text(QWidget* AParent, const QString& AText, int AX, int AY, int APixels, int AWeight, const QColor& AColour,
             int AWidth = 0) {
  auto* L = new QLabel(AText, AParent);
  QFont F("Open Sans");
  F.setPixelSize(APixels);
  F.setWeight(QFont::Weight(AWeight));
  L->setFont(F);
  QPalette P = L->palette();
  P.setColor(QPalette::WindowText, AColour);
  L->setPalette(P);
  if (AWidth) {
    // Wrapping and width come before adjustSize, which works out the height from them.
    L->setWordWrap(true);
    L->setFixedWidth(AWidth);
    L->adjustSize();
  } else {
    L->adjustSize();
  }
  L->move(AX, AY);
  return L;
}

void Fill(QWidget* W, const QColor& C) {
  // A child widget paints no ground of its own by default, so without this the palette colour
  // would not show.
  W->setAutoFillBackground(true);
  QPalette P = W->palette();
  P.setColor(QPalette::Window, C);
  W->setPalette(P);
}

// A box that calls back when a press is released over it.
class TBox : public QWidget {
public:
  // Without AClick the box is only a coloured area: the empty function is tested before each call.
  TBox(QWidget* AParent, const QRect& ABounds, const QColor& AColour, std::function<void()> AClick = {})
      : QWidget(AParent), FClick(std::move(AClick)) {
    setGeometry(ABounds);
    Fill(this, AColour);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* E) override {
    // Qt sends the release to the widget that took the press, even when the pointer has since left
    // it; the test drops such a release. Both position and rect count from the box's own corner.
    if (FClick && rect().contains(E->position().toPoint())) FClick();
  }

private:
  std::function<void()> FClick;
};

class TBackArrow : public TBox {
public:
  using TBox::TBox;

protected:
  void paintEvent(QPaintEvent*) override {
    // The ground is already filled from the palette here, so only the lines are drawn. The circle
    // spans 4 to 36, centred at 20, 20 in the 40 by 40 box that ShowDetail gives it.
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(KText, 2.5));
    P.drawEllipse(QRectF(4, 4, 32, 32));
    P.drawLine(QPointF(12, 20), QPointF(28, 20));
    P.drawLine(QPointF(12, 20), QPointF(19, 13));
    P.drawLine(QPointF(12, 20), QPointF(19, 27));
  }
};

// The open detail screen, or null when there is none. It has no parent, so this pointer is what
// ShowDetail deletes it through.
QWidget* GDetail = nullptr;

// Where no window manager fills it, a full-screen window is given the screen's size itself.
void ShowFull(QWidget* W) {
  W->setGeometry(QApplication::primaryScreen()->geometry());
  W->showFullScreen();
}

void ShowDetail(int AGroup, int AItem, const QColor& APicture) {
  // At most one detail screen is kept; deleting null does nothing, and deleting a window takes its
  // child widgets along.
  delete GDetail;
  auto* D = new QWidget;
  GDetail = D;
  Fill(D, KBack);
  // The callback runs inside the arrow's own mouse handler, and the arrow is a child of GDetail.
  // Deleting at once would destroy the box while its function still runs, so deleteLater leaves
  // that to the event loop; the null keeps ShowDetail from deleting the window again.
  new TBackArrow(D, {35, 58, 40, 40}, KBack, [] {
    GDetail->deleteLater();
    GDetail = nullptr;
  });
  Text(D, QString("Title: GroupPanel%1").arg(AGroup), 118, 40, 60, 300, KText);
  Text(D, QString("Item Title: %1").arg(AItem), 122, 176, 27, 300, KText);
  Text(D, "Item subtitle", 122, 224, 15, 400, KText);
  new TBox(D, {120, 285, 380, 240}, APicture);
  const QString LText = QString(KFiller) + "\n\n" + KFiller;
  // The fixed height replaces the one adjustSize found, so this column ends at 575 + 420 = 995.
  Text(D, LText, 122, 575, 15, 400, KLight, 380)->setFixedHeight(420);
  // The columns start at 590, 1062 and 1534, each 380 wide with a gap of 92.
  for (int I = 0; I < 3; ++I) Text(D, LText, 590 + 472 * I, 188, 15, 400, KLight, 380);
  ShowFull(D);
}

// X, Y is the picture's top left corner within the hub; Group and Item only go into the texts.
struct TTile {
  int Group, Item, X, Y;
  QColor Picture, Panel, Caption;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication LApp(argc, argv);
  QScrollArea LArea;
  LArea.setFrameShape(QFrame::NoFrame);
  LArea.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  LArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Fill(&LArea, KBack);
  auto* LHub = new QWidget;
  // The scroll area keeps this size, as it does not resize its widget by default; a screen
  // narrower than 2000 gets the horizontal bar.
  LHub->resize(2000, 1080);
  Fill(LHub, KBack);
  Text(LHub, "Title", 118, 40, 60, 300, KText);
  const int LGroupX[3] = {130, 718, 1063};
  for (int G = 0; G < 3; ++G) Text(LHub, QString("Group Title: %1").arg(G + 1), LGroupX[G], 160, 27, 300, KText);
  const TTile KTiles[] = {
      {1, 1, 130, 225, KShadow, KGradient, KDark},       {1, 2, 130, 476, KInactive, KDark, KText},
      {1, 3, 130, 727, KLight, KDark, KText},            {2, 1, 720, 225, KShadow, KGradientInactive, KDark},
      {2, 2, 720, 476, KInactive, KWorkspace, KDark},    {3, 1, 1070, 225, KLight, KBack, KText},
      {3, 3, 1320, 225, KInactive, KBack, KText},        {3, 5, 1570, 225, KShadow, KBack, KText},
      {3, 2, 1070, 476, KShadow, KWorkspace, KDark},     {3, 4, 1320, 476, KLight, KDark, KText},
  };
  for (const TTile& T : KTiles) {
    // T is captured by value, so each box holds its own copy of the tile. Picture and panel share
    // the action, and a tap on either opens the detail screen.
    auto LOpen = [T] { ShowDetail(T.Group, T.Item, T.Picture); };
    new TBox(LHub, {T.X, T.Y, 240, 160}, T.Picture, LOpen);
    auto* LPanel = new TBox(LHub, {T.X, T.Y + 160, 240, 80}, T.Panel, LOpen);
    // The captions are children of the panel, so their places count from its corner: for the first
    // tile, 2, 8 is 132, 393 in the hub.
    Text(LPanel, QString("Item Title: %1").arg(T.Item), 2, 8, 15, 400, T.Caption);
    Text(LPanel, QString("Item subtitle: %1").arg(T.Item), 0, 48, 12, 400, T.Caption);
  }
  // The scroll area takes ownership of the hub. Setting it before the area is shown lets both
  // appear together.
  LArea.setWidget(LHub);
  ShowFull(&LArea);
  return LApp.exec();
}
