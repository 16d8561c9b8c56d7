#include "ListReadAhead.h"

#include <exception>
#include <system_error>
#include <utility>

namespace {

std::optional<ListReadAhead::Found> ReadAndIndex(const QString& path, const QByteArray& ansiCodec)
{
    try {
        std::optional<AheadRead> read = AlarmFile(ansiCodec).ReadAhead(path);
        if (!read)
            return std::nullopt;
        ListReadAhead::Found found{std::move(*read), {}};
        found.index.Assign(found.read.decoded.lines);
        return found;
    } catch (const std::exception&) {
        // Out of memory, say: the load reads the file as it always did.
        return std::nullopt;
    }
}

} // namespace

ListReadAhead::ListReadAhead(QString path, QByteArray ansiCodec)
{
    try {
        found_ =
            std::async(std::launch::async, ReadAndIndex, std::move(path), std::move(ansiCodec));
    } catch (const std::system_error&) {
        // No thread to spare: the load reads the file as it always did.
    }
}

void ListReadAhead::Wait() const
{
    if (found_.valid())
        found_.wait();
}

std::optional<ListReadAhead::Found> ListReadAhead::Take()
{
    if (!found_.valid())
        return std::nullopt;
    return found_.get();
}
