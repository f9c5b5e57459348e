#include "features/webdavclient/remote_size_dialog.h"

#include "features/webdavclient/remote_size_model.h"
#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/tone_label.h"

#include <QBoxLayout>
#include <QLayout>
#include <QTextLayout>

namespace orbvane {
namespace {

constexpr int kSizeMinWidth = 280;
constexpr int kSizeMaxWidth = 480;
constexpr int kSizeMargin = 24;
// The card's own padding on each side.
constexpr int kSizeCardPadding = 24;

// TEXT in at most two lines of WIDTH, the second ending in an ellipsis
// when the text goes on.
QString elideToTwoLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return text;
    }
    second.setLineWidth(width);
    const int start = first.textLength();
    layout.endLayout();
    const QString tail = QFontMetrics(font).elidedText(text.mid(start).trimmed(), Qt::ElideRight, width);
    return text.left(start).trimmed() + QLatin1Char('\n') + tail;
}

} // namespace

RemoteSizeDialog::RemoteSizeDialog(QWidget* anchor, std::shared_ptr<RemoteSizeModel> model, const QString& okText)
    : ModalOverlay(anchor), _model(std::move(model)), _card(new DialogCard(QString(), this)),
      _title(new ToneLabel(QString(), TextRole::HeadlineSmall)), _text(new ToneLabel(QString(), TextRole::BodyLarge)),
      _ok(new AppButton(AppButton::Kind::Text, okText))
{
    setObjectName(QStringLiteral("remoteSizeDialog"));
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setWordWrap(true);
    _text->setObjectName(QStringLiteral("remoteSizeText"));
    _text->setWordWrap(true);
    _card->contentLayout()->addWidget(_title);
    _card->contentLayout()->addWidget(_text);
    _ok->setAccessibleName(okText);
    _card->addButton(_ok);
    connect(_ok, &QAbstractButton::clicked, this, [this] { finish(); });
    connect(_model.get(), &NotifierBase::changed, this, &RemoteSizeDialog::showState);
    showState();
}

void RemoteSizeDialog::showState()
{
    const RemoteSizeView& view = _model->state();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A name or a size in Latin letters would set its own direction; the
    // dialog's is the app's. The size reads left to right as one piece.
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop;
    _title->setAlignment(side);
    _text->setAlignment(side);
    QString text = view.text;
    if (rtl && !view.size.isEmpty())
        text.replace(view.size, QChar(0x200E) + view.size + QChar(0x200E));
    _text->setText(text);
    layoutPanel();
}

bool RemoteSizeDialog::pageWorkPending() const
{
    return !_model->state().done;
}

QRect RemoteSizeDialog::panelRect() const
{
    return _card->geometry();
}

void RemoteSizeDialog::layoutPanel()
{
    const int cardWidth = std::clamp(width() - 2 * kSizeMargin, std::min(kSizeMinWidth, width()), kSizeMaxWidth);
    _title->setText(elideToTwoLines(_model->state().title, _title->font(), cardWidth - 2 * kSizeCardPadding));
    // The texts may have changed since the last layout: measure afresh.
    _card->contentLayout()->invalidate();
    _card->layout()->invalidate();
    placeCentred(*_card, kSizeMargin, kSizeMinWidth, kSizeMaxWidth);
}

} // namespace orbvane
