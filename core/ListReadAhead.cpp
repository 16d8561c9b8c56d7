#include "ListReadAhead.h"

#include "EntryRule.h"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::optional<ListReadAhead::Found> ReadAndIndex(const QString& path, const QByteArray& ansiCodec)
{
    try {
        std::optional<AheadRead> read = AlarmFile(ansiCodec).ReadAhead(path);
        if (!read)
            return std::nullopt;
        std::vector<std::optional<EntryRule>> rules;
        rules.reserve(size_t(read->decoded.lines.size()));
        for (const QString& line : std::as_const(read->decoded.lines))
            rules.push_back(ReadEntryRule(line));
        ListReadAhead::Found found{std::move(*read), {}};
        found.index.Assign(std::move(rules));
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
