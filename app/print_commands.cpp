// Printing the active program through the editing component's own page layout.
#include "app/print_commands.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

// Prints and previews an editor's text through one QsciPrinter kept for the life of the object, so
// a change made in one dialog is there for the next.
CPrintCommands::CPrintCommands(QWidget* parent) : m_parent(parent), m_printer(std::make_unique<QsciPrinter>()) {}

// Defined here because unique_ptr needs the complete QsciPrinter to delete it, and the header only
// declares the class.
CPrintCommands::~CPrintCommands() = default;

bool CPrintCommands::Print(QsciScintilla& editor)
{
    QPrintDialog dialog(m_printer.get(), m_parent);
    if (editor.hasSelectedText())
        dialog.setOption(QAbstractPrintDialog::PrintSelection);
    if (dialog.exec() != QDialog::Accepted)
        return true;
    // Line numbers, where -1 for both means the whole text. The selection's columns are not passed
    // on, so its first and last lines print whole.
    int from = -1, to = -1;
    if (dialog.printRange() == QAbstractPrintDialog::Selection) {
        int fromIndex = 0, toIndex = 0;
        editor.getSelection(&from, &fromIndex, &to, &toIndex);
    }
    return m_printer->printRange(&editor, from, to) != 0;
}

void CPrintCommands::Preview(QsciScintilla& editor)
{
    // The preview paints on the printer it was given: the one kept here.
    QPrintPreviewDialog dialog(m_printer.get(), m_parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &editor](QPrinter*) { m_printer->printRange(&editor); });
    dialog.exec();
}

void CPrintCommands::Setup()
{
    QPageSetupDialog dialog(m_printer.get(), m_parent);
    dialog.exec();
}
