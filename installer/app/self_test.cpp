/*
 * Checks a built installer view and renders it to a PDF and a PNG. run makes the label and bounds
 * checks first, so a bad layout throws before any output is written. render then draws the widgets
 * into a PDF in memory, saves it, and rasterises those same bytes with Poppler, so the PNG shows
 * what the PDF holds.
 */
#include "self_test.h"

#include "file_output.h"
#include "installer_core.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <poppler-qt6.h>

#include <string>

namespace self_test {

namespace {

// The PNG's size: twice the 680 by 600 content area.
constexpr int pngWidth = 1360;
constexpr int pngHeight = 1200;

std::string_view bytesOf(const QByteArray& data) { return {data.constData(), static_cast<size_t>(data.size())}; }

} // namespace

void checkSuiteLabels(const QWidget& content)
{
    std::vector<QString> texts;
    for (QObject* child : content.children())
        if (auto* label = qobject_cast<QLabel*>(child))
            texts.push_back(label->text());
    for (std::string_view name : InstallerCore::names) {
        const QString shortName = QString::fromUtf8(name.substr(0, name.size() - std::string_view(".vst3").size()));
        bool found = false;
        // A substring test, since the label has a check mark in front of the name.
        for (const QString& text : texts)
            found = found || text.contains(shortName);
        if (!found)
            throw InstallerFailure("Missing suite label");
    }
}

void checkControlBounds(const QWidget& content)
{
    // geometry() is in the parent's coordinates, so it compares directly with rect(), which starts
    // at 0,0.
    const QRect bounds = content.rect();
    for (QObject* child : content.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !bounds.contains(widget->geometry()))
            throw InstallerFailure("Installer control outside window");
}

void render(QWidget& content, const std::filesystem::path& output)
{
    // The standard light look, whatever the desktop's theme.
    if (QStyle* light = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(light);
        QApplication::setPalette(light->standardPalette());
    }
    // The window may never have been shown, so style and fonts are applied to the widgets now,
    // before they are drawn.
    content.ensurePolished();
    for (QWidget* widget : content.findChildren<QWidget*>())
        widget->ensurePolished();

    // One page of exactly the content's size, one unit per point.
    QByteArray pdf;
    {
        // This block must close before pdf is read: the painter, writer and buffer are destroyed
        // in that order, and the end of painting completes the document.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(content.width(), content.height()), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        content.render(&painter, QPoint(), QRegion(content.rect()),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

    std::filesystem::path pdfPath = output;
    pdfPath.replace_extension("pdf");
    writeFileReplacing(pdfPath, bytesOf(pdf));

    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    std::unique_ptr<Poppler::Page> page = document ? document->page(0) : nullptr;
    if (!page)
        throw InstallerFailure("Cannot render installer PDF");

    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const QSizeF media = page->pageSizeF();
    // For a 680 by 600 point page, 72 * 1360 / 680 and 72 * 1200 / 600 both give 144 dots per
    // inch.
    QImage image = page->renderToImage(72.0 * pngWidth / media.width(), 72.0 * pngHeight / media.height());
    if (image.isNull())
        throw InstallerFailure("Cannot render installer PNG");
    // Corrects a size that rounding in the renderer left slightly off.
    if (image.size() != QSize(pngWidth, pngHeight))
        image = image.scaled(pngWidth, pngHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw InstallerFailure("Cannot render installer PNG");
    }
    writeFileReplacing(output, bytesOf(png));
}

void run(QWidget& content, const std::filesystem::path& output)
{
    checkSuiteLabels(content);
    checkControlBounds(content);
    render(content, output);
}

} // namespace self_test
