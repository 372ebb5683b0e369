// Replacing a user's file on Windows (and Wine).
#include "text/replace.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

namespace {

// The temporary to remove when Ctrl-C or a termination ends the run.
wchar_t pendingRemoval[kReplacePathMax];
// The flag is cleared while pendingRemoval is being rewritten, so the handler never deletes a
// half-copied name.
volatile sig_atomic_t removalPending = 0;

void RemoveAndDie(int signal)
{
    if (removalPending)
        DeleteFileW(pendingRemoval);
    // With the default action restored, the re-raised signal ends the process as it would have
    // without the handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOnSignals(const wchar_t* path)
{
    static bool installed = false;
    removalPending = 0;
    // Copies at most kReplacePathMax - 1 characters, so the last element of the zero-initialized
    // array always terminates the name.
    wcsncpy(pendingRemoval, path, kReplacePathMax - 1);
    removalPending = 1;
    if (installed)
        return;
    installed = true;
    // Handlers are installed on the first call only; later calls just change the name.
    for (int s : {SIGINT, SIGTERM, SIGBREAK})
        std::signal(s, RemoveAndDie);
}

ReplaceProblem ProblemOf(DWORD error)
{
    switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return kReplaceNoFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return kReplaceFolderNotWritable;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return kReplaceNameTooLong;
    default:
        return kReplaceFailed;
    }
}

}  // namespace

ReplaceProblem BeginReplacement(const wchar_t* path, Replacement* r)
{
    r->file = nullptr;
    r->target[0] = r->temporary[0] = L'\0';
    // Leaves room for the dot and the tail of process id and counter added to the name.
    if (wcslen(path) >= kReplacePathMax - 40)
        return kReplaceNameTooLong;
    wcscpy(r->target, path);
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return kReplaceIsFolder;
        // Only the read-only attribute is checked. A missing file is accepted, and any other
        // failure is mapped through ProblemOf.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return kReplaceReadOnly;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return ProblemOf(GetLastError());
    }
    // ".NAME.PID-N.part" beside it; CREATE_NEW takes no name that exists,
    // a link's included.
    const wchar_t* slash = wcsrchr(path, L'\\');
    const wchar_t* other = wcsrchr(path, L'/');
    // Either kind of separator may end the folder, and the later one wins: for C:\a/b.txt the
    // folder length is 5 and the base is b.txt.
    if (other != nullptr && (slash == nullptr || other > slash))
        slash = other;
    const size_t folder = slash == nullptr ? 0 : (size_t)(slash - path) + 1;
    const wchar_t* base = path + folder;
    for (unsigned n = 0;; n++) {
        wchar_t tail[64];
        _snwprintf(tail, 64, L".%lu-%u.part", (unsigned long)GetCurrentProcessId(), n);
        tail[63] = L'\0';
        // Where the base plus the dot and tail would pass 255 characters, wendrik stands in for
        // the base.
        const bool shortName = 1 + wcslen(base) + wcslen(tail) > 255;
        const int len = _snwprintf(r->temporary, kReplacePathMax, L"%.*ls.%ls%ls", (int)folder, path,
                                   shortName ? L"wendrik" : base, tail);
        if (len < 0 || (size_t)len >= kReplacePathMax)
            return kReplaceNameTooLong;
        HANDLE h = CreateFileW(r->temporary, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // On a name collision, the next name is tried with n one higher, up to 1000 times.
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && n < 1000)
                continue;
            // Emptied so that no later AbandonReplacement deletes a file this run did not create.
            r->temporary[0] = L'\0';
            return ProblemOf(error);
        }
        // Registered before the stream exists, so a signal from this point on still removes the
        // file.
        RemoveOnSignals(r->temporary);
        const int fd = _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY);
        if (fd < 0 || (r->file = _fdopen(fd, "w+b")) == nullptr) {
            // Once _open_osfhandle succeeds, the descriptor owns the handle, so only one of the
            // two is closed; AbandonReplacement then deletes the temporary.
            if (fd < 0)
                CloseHandle(h);
            else
                _close(fd);
            AbandonReplacement(r);
            return kReplaceFailed;
        }
        std::setvbuf(r->file, r->buffer, _IOFBF, sizeof r->buffer);   // else only slower
        return kReplaceOk;
    }
}

bool FinishReplacement(Replacement* r)
{
    if (r->file == nullptr)
        return false;
    // fclose runs even after a failed flush or _commit, so the stream is always closed. A failure
    // at any step deletes the temporary and leaves the target untouched.
    bool ok = std::fflush(r->file) == 0 && _commit(_fileno(r->file)) == 0;
    ok = std::fclose(r->file) == 0 && ok;
    r->file = nullptr;
    ok = ok && MoveFileExW(r->temporary, r->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileW(r->temporary);
    removalPending = 0;
    return ok;
}

void AbandonReplacement(Replacement* r)
{
    if (r->file != nullptr)
        std::fclose(r->file);
    r->file = nullptr;
    if (r->temporary[0] != L'\0')
        DeleteFileW(r->temporary);
    removalPending = 0;
}
