/*
 * Supplies the controls that the windows are built from, and the helpers that name, number and
 * place them. ImageButton and WrappingCheckBox let the style draw the standard parts but lay out
 * icon or caption themselves. FileDropList filters what is dragged over it down to local paths and
 * reports a drop by signal; it adds no row itself, so the receiver has to call AppendRow.
 */
#include "ui/controls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QUrl>

#include "ui/banner.h"

namespace alinor {

namespace {

constexpr int ImageButtonIconSize = 32;
constexpr int RowIconSize = 16;
constexpr Qt::Alignment CaptionAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// Web addresses and other remote URLs are left out, so a mixed drag yields just its local part and
// a purely remote one an empty list.
QStringList LocalPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

void SetIdentity(QObject& object, int id, const char* name) {
    object.setObjectName(QString::fromLatin1(name));
    object.setProperty(IdProperty, id);
}

void Place(QWidget& widget, int id, const char* name, const QRect& geometry) {
    SetIdentity(widget, id, name);
    widget.setGeometry(geometry);
}

// The label belongs to window, which deletes it.
QLabel* CreateBanner(QWidget& window, int id, const char* name, const QRect& place,
                     const QString& caption, const QImage& icon, const QFont& font) {
    auto* banner = new QLabel(&window);
    Place(*banner, id, name, place);
    QImage picture(place.size(), QImage::Format_RGBA8888);
    // A new QImage holds undefined bytes, and blending at alpha 0 leaves a pixel's colour as it
    // was.
    picture.fill(Qt::transparent);
    DrawBanner(*banner, picture, icon, BannerIconSize, caption, font);
    return banner;
}

QIcon IconOf(const QImage& picture) {
    return QIcon(QPixmap::fromImage(picture));
}

ImageButton::ImageButton(const QIcon& icon, const QString& toolTip, QWidget* parent)
    : QPushButton(parent) {
    setIcon(icon);
    setIconSize(QSize(ImageButtonIconSize, ImageButtonIconSize));
    setToolTip(toolTip);
}

void ImageButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the bare button; without icon and text in the option it cannot paint them a
    // second time.
    option.icon = QIcon();
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatio(), mode);
    QRect place(QPoint(0, 0), iconSize());
    // In a 40 x 40 button the icon covers 4 to 35 in both directions.
    place.moveCenter(rect().center());
    if (isDown())
        place.translate(1, 1);
    painter.drawPixmap(place, pixmap);
}

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent) {}

// The indicator sits at the left edge, centred vertically even when the caption takes several
// lines.
QRect WrappingCheckBox::IndicatorRect() const {
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return QRect(0, (this->height() - height) / 2, width, height);
}

QRect WrappingCheckBox::CaptionRect() const {
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    // QRect::right() is the last column inside, hence the + 1. An indicator 16 wide with spacing 6
    // puts the caption at 22.
    const int left = IndicatorRect().right() + 1 + spacing;
    return QRect(left, 0, width() - left, height());
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    // A copy, so that only the indicator's rectangle changes while the checked, disabled and hover
    // state carries over.
    QStyleOptionButton indicator = option;
    indicator.rect = IndicatorRect();
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

    const QRect caption = CaptionRect();
    const int flags = CaptionAlignment | Qt::TextWordWrap;
    painter.drawItemText(caption, flags, option.palette, isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Measured with the same rectangle and flags as the drawn text, so the frame follows the
        // wrapped lines, one pixel wider on both sides.
        focus.rect = painter.boundingRect(caption, flags, text()).adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// The whole widget reacts to a click, as the style's own click area does not know the wrapped
// caption.
bool WrappingCheckBox::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

ReadOnlyTextBox::ReadOnlyTextBox(bool wrap, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would drop selection by
    // keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    // Keyboard selection would otherwise show a blinking cursor.
    setCursorWidth(0);
    if (wrap)
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void ReadOnlyTextBox::ShowNewest(const QString& text) {
    setPlainText(text);
    // setPlainText leaves the cursor at the start, so it has to be moved before the view can
    // follow it.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

FileDropList::FileDropList(const QString& caption, int columnWidth, QWidget* parent)
    : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderLabels({caption});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // Rows stay in the order they were appended, which the indexes given to RemoveRow and
    // IsRowSelected rely on.
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(RowIconSize, RowIconSize));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The column keeps columnWidth instead of growing to fill the list.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
    setColumnWidth(0, columnWidth);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

// Call this before AppendRow: a row keeps the icon it was given, and later changes do not reach
// it.
void FileDropList::SetRowIcons(const QIcon& fileIcon, const QIcon& folderIcon) {
    fileIcon_ = fileIcon;
    folderIcon_ = folderIcon;
}

void FileDropList::AppendRow(const QString& text, RowIcon icon) {
    // The constructor appends the item to the list, which then owns it.
    auto* item = new QTreeWidgetItem(this, {text});
    item->setIcon(0, icon == RowIcon::Folder ? folderIcon_ : fileIcon_);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
}

void FileDropList::RemoveRow(int index) {
    if (index < 0 || index >= topLevelItemCount())
        return;
    // Taking the item out ends the list's ownership, so it must be deleted here.
    delete takeTopLevelItem(index);
}

bool FileDropList::IsRowSelected(int index) const {
    const QTreeWidgetItem* item = topLevelItem(index);
    // topLevelItem gives null for an index out of range, which counts as not selected.
    return item && item->isSelected();
}

// Entering and moving follow one rule, in place of the tree's own, which goes by its items and
// their data types.
void FileDropList::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void FileDropList::dragMoveEvent(QDragMoveEvent* event) {
    if (isEnabled() && !LocalPaths(event->mimeData()).isEmpty()) {
        // Reporting a copy keeps the drag source from removing its files as after a move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileDropList::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    // Checked again, as the list may have been disabled since the last move event.
    if (!isEnabled() || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(paths);
}

} // namespace alinor
