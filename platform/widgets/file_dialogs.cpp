/*
 * Builds non-native file dialogs and adjusts their inner widgets, which it finds by object name.
 * Two helper objects do this, and both are children of the dialog, so they are deleted with it.
 * ColumnSizer resizes the detail columns on every Show. FilterKeeper sets the file model's name
 * filters on Show and whenever a filter is chosen. ShowPathStart works apart from the dialogs: it
 * scrolls a path box back to its start when code changes its text.
 */
#include "platform/widgets/file_dialogs.h"

#include <QDateTime>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTreeView>

namespace {

// Sets the detail view's columns when the dialog shows, once its widgets exist.
class ColumnSizer : public QObject {
public:
    explicit ColumnSizer(QFileDialog *d) : QObject(d) { d->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = static_cast<QFileDialog *>(watched);
        // Looked up by the non-native dialog's inner object name; without it, nothing is sized.
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!view)
            return false;
        const QFontMetrics fm(view->font());
        // Padding for each column: three average characters plus 12 pixels.
        const int pad = 3 * fm.averageCharWidth() + 12;
        // A sample date-time in the system's short format sizes the modified column for this
        // locale.
        const QString date = QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)),
                                                        QLocale::ShortFormat);
        QHeaderView *header = view->header();
        // Column 0 is set further down; columns 1 to 3 are sized to sample size, type and date
        // texts.
        const int widths[] = {0, fm.horizontalAdvance(QStringLiteral("1023.99 MiB")) + pad,
                              fm.horizontalAdvance(QStringLiteral("MJPEG stream file")) + pad,
                              fm.horizontalAdvance(date) + pad};
        for (int c = 1; c < 4 && c < header->count(); ++c)
            header->resizeSection(c, widths[c]);
        int rest = view->viewport()->width();
        for (int c = 1; c < header->count(); ++c)
            rest -= header->sectionSize(c);
        // The name column takes the viewport width left over, never less than it had: a viewport
        // of 700 and other columns of 400 give it at least 300.
        header->resizeSection(0, qMax(header->sectionSize(0), rest));
        return false;
    }
};

// The dialog takes the patterns from the filter text by blanks alone; this lists the given ones
// instead, when the dialog shows and after the filter is chosen again in its list.
class FilterKeeper : public QObject {
public:
    FilterKeeper(QFileDialog *d, const QStringList &patterns) : QObject(d), m_patterns(patterns)
    {
        d->installEventFilter(this);
        connect(d, &QFileDialog::filterSelected, this, [this, d] { apply(d); });
        apply(d);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            apply(static_cast<QFileDialog *>(watched));
        return false;
    }

private:
    void apply(QFileDialog *d)
    {
        if (auto *model = d->findChild<QFileSystemModel *>(QStringLiteral("qt_filesystem_model")))
            model->setNameFilters(m_patterns);
    }
    QStringList m_patterns;
};

} // namespace

std::unique_ptr<QFileDialog> NewFileDialog(QWidget *owner, const QString &objectName)
{
    // owner is the dialog's Qt parent; dropping the returned pointer deletes the dialog, which
    // also takes it out of owner's children.
    auto d = std::make_unique<QFileDialog>(owner);
    d->setObjectName(objectName);
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setViewMode(QFileDialog::Detail);
    d->resize(780, 460);
    new ColumnSizer(d.get());
    return d;
}

void SetFileFilter(QFileDialog &dialog, const QString &text, const QStringList &patterns)
{
    dialog.setNameFilter(text);
    new FilterKeeper(&dialog, patterns);
}

void ShowPathStart(QLineEdit *box)
{
    QObject::connect(box, &QLineEdit::textChanged, box, [box] {
        // Typing happens with the focus, so only text set from code moves the cursor to 0.
        if (!box->hasFocus())
            box->setCursorPosition(0);
    });
}
