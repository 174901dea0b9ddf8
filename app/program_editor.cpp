// The program editor window: file, titles, save question and the published text.
#include "app/program_editor.h"

#include <QMessageBox>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/editor_texts.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "toolchain/message_format.h"

namespace fs = std::filesystem;

namespace {

int64_t NowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool ReadBytes(const std::string& path, std::string& bytes)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

constexpr const char* kAskSaveText = "Soubor %s byl modifikován. Uložit ?";

}  // namespace

CScintillaMFCWnd::CScintillaMFCWnd(CEditorTexts* texts, QWidget* parent) : QsciScintilla(parent), m_texts(texts)
{
    setUtf8(false);  // bytes stay bytes: the program's encoding is kept as read
    connect(this, &QsciScintilla::textChanged, this, &CScintillaMFCWnd::OnTextChanged);
    connect(this, &QsciScintilla::modificationChanged, this, [this](bool) { emit titleChanged(); });
}

CScintillaMFCWnd::~CScintillaMFCWnd()
{
    if (m_texts && !m_path.empty())
        m_texts->Remove(m_path);
}

bool CScintillaMFCWnd::OpenFile(const std::string& path)
{
    if (path.empty()) {
        m_loading = true;
        SendScintilla(SCI_CLEARALL);
        m_loading = false;
        return true;
    }
    std::string bytes;
    if (!ReadBytes(path, bytes))
        return false;
    if (m_texts && !m_path.empty() && !IsSameFile(path))
        m_texts->Remove(m_path);
    m_loading = true;
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, bytes.size(), bytes.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0L);
    m_loading = false;
    SetPath(path);
    m_keptModified = false;
    m_changeTime = NowSeconds();
    Publish();
    emit titleChanged();
    return true;
}

bool CScintillaMFCWnd::Save(const std::string& newPath, bool createBackup)
{
    const std::string target = newPath.empty() ? m_path : newPath;
    if (target.empty())
        return false;
    std::error_code error;
    if (createBackup && fs::is_regular_file(target, error))
        fs::copy_file(target, target + ".bak", fs::copy_options::overwrite_existing, error);
    const std::string bytes = GetTextBytes();
    // Written beside the file first, then renamed over it: a failed write leaves the old file whole.
    const std::string temporary = target + ".zelvo-save";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    if (target != m_path) {
        if (m_texts && !m_path.empty())
            m_texts->Remove(m_path);
        SetPath(target);
        Publish();
    }
    SendScintilla(SCI_SETSAVEPOINT);
    m_keptModified = false;
    emit titleChanged();
    return true;
}

bool CScintillaMFCWnd::AskSave()
{
    if (!m_keptModified && !IsModifiedText())
        return true;
    const std::string text = host_text::Format(kAskSaveText, m_path.c_str());
    const int answer = platform::Prompt(
        text, std::string_view(), platform::box::YesNoCancel | platform::box::IconQuestion | platform::box::TopMost,
        platform::answer::Yes);
    if (answer == platform::answer::Yes)
        return Save(std::string(), false);  // a failed save never lets the program be given up
    if (answer == platform::answer::No) {
        m_keptModified = false;
        return true;
    }
    return false;
}

void CScintillaMFCWnd::SetPath(const std::string& path)
{
    m_path = path;
    const fs::path file(path);
    m_fileName = file.filename().string();
    m_extension = file.extension().string();
    for (char& c : m_extension)
        c = platform::AsciiUpper(c);
}

bool CScintillaMFCWnd::IsSameFile(const std::string& path) const
{
    return !path.empty() && !m_path.empty() && CEditorTexts::Key(path) == CEditorTexts::Key(m_path);
}

QString CScintillaMFCWnd::WithMarks(const std::string& name) const
{
    QString title = QString::fromStdString(name);
    if (IsModifiedText())
        title += QStringLiteral(" *");
    if (IsReadOnlyText())
        title += QStringLiteral(" <R>");
    return title;
}

QString CScintillaMFCWnd::GetLongTitle() const
{
    return WithMarks(m_path);
}

QString CScintillaMFCWnd::GetShortTitle() const
{
    return WithMarks(m_fileName);
}

bool CScintillaMFCWnd::ModifiedStateChanged()
{
    const bool modified = IsModifiedText();
    const bool changed = modified != m_keptModified;
    m_keptModified = modified;
    return changed;
}

std::string CScintillaMFCWnd::GetTextBytes() const
{
    auto* self = const_cast<CScintillaMFCWnd*>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    std::string bytes(size_t(length) + 1, '\0');
    self->SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(length + 1), bytes.data());
    bytes.resize(size_t(length));
    return bytes;
}

int CScintillaMFCWnd::GetLineCount() const
{
    return int(const_cast<CScintillaMFCWnd*>(this)->SendScintilla(SCI_GETLINECOUNT));
}

bool CScintillaMFCWnd::IsModifiedText() const
{
    return const_cast<CScintillaMFCWnd*>(this)->SendScintilla(SCI_GETMODIFY) != 0;
}

bool CScintillaMFCWnd::IsReadOnlyText() const
{
    return const_cast<CScintillaMFCWnd*>(this)->SendScintilla(SCI_GETREADONLY) != 0;
}

void CScintillaMFCWnd::OnTextChanged()
{
    if (m_loading)
        return;
    m_changeTime = NowSeconds();
    Publish();
}

void CScintillaMFCWnd::Publish()
{
    if (!m_texts || m_path.empty())
        return;
    m_texts->Publish(m_path, CEditorTexts::Snapshot{GetTextBytes(), GetLineCount(), uint64_t(m_changeTime)});
}
