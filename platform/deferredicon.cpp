/*
 * Puts off making an icon by giving QIcon an engine that holds a factory function. The first
 * request for a picture, size or name goes through Icon(), which runs the factory and keeps the
 * result; later requests are passed to that icon. Only isNull, key and clone answer without making
 * it. The three functions at the end differ just in the factory and the null answer they supply.
 */
#include "platform/deferredicon.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

namespace {

class CDeferredIconEngine : public QIconEngine
{
public:
    CDeferredIconEngine(std::function<QIcon()> make, bool null)
        : m_make(std::move(make)), m_null(null)
    {
    }
    // Used by clone for an icon that is already made; no factory is needed then.
    explicit CDeferredIconEngine(const QIcon& icon) : m_icon(icon) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // The sizes asked of an engine are in device pixels: the icon is asked at a ratio of 1,
    // which hands them on unscaled.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (qApp && qApp->devicePixelRatio() > 1.0)
            return Icon().pixmap(size, 1.0, mode, state).size();
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    // Asked for `size` device pixels at `scale`, which the icon asks of its engine for
    // `size / scale`.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // For example, 64x64 device pixels at scale 2 are asked for as 32x32 at ratio 2.
        if (scale > 1.0)
            return Icon().pixmap(size / scale, scale, mode, state);
        return Icon().pixmap(size, 1.0, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode,
                 QIcon::State state) override
    {
        Icon().addFile(fileName, size, mode, state);
    }
    QString key() const override { return QStringLiteral("deferred"); }
    // A copy of an unmade icon takes the factory along and will run it for itself; a copy of a
    // made one shares the finished icon.
    QIconEngine* clone() const override
    {
        return m_icon ? new CDeferredIconEngine(*m_icon) : new CDeferredIconEngine(m_make, m_null);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    // The caller's promise counts until the icon is made, then the icon itself answers.
    bool isNull() override { return m_icon ? m_icon->isNull() : m_null; }

private:
    // Dropping the factory after its only run also frees what it captured. An empty factory gives
    // an empty icon instead of a call that would throw.
    QIcon& Icon()
    {
        if (!m_icon) {
            m_icon = m_make ? m_make() : QIcon();
            m_make = nullptr;
        }
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    bool m_null = false;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon DeferredIcon(std::function<QIcon()> make, bool null)
{
    return QIcon(new CDeferredIconEngine(std::move(make), null));
}

QIcon DeferredFileIcon(const QString& path)
{
    // Existence is checked now, but the file is read only on first use.
    return DeferredIcon([path] { return QIcon(path); }, !QFileInfo::exists(path));
}

QIcon DeferredStandardIcon(QWidget* widget, QStyle::StandardPixmap icon, const QString& theme)
{
    // The widget may be gone before the icon is first drawn; the QPointer is then null and the
    // icon comes out empty.
    return DeferredIcon(
        [widget = QPointer<QWidget>(widget), icon, theme] {
            if (!widget)
                return QIcon();
            const QIcon standard = widget->style()->standardIcon(icon);
            return theme.isEmpty() ? standard : QIcon::fromTheme(theme, standard);
        },
        false);
}
