// The rows of a list file as they come, for lists of any size; with --shard, only this run's share.
#pragma once

#include "list_file.h"
#include "picture_names.h"
#include "run_session.h"

#include <optional>

class TListRows : public TRowSource {
  public:
    // Opens the list (throws ListFileError); takes the rows i with i mod shards == shard - 1. `variants`:
    // what each row writes beside its picture (TPictureNames).
    TListRows(const QString& path, int shard = 1, int shards = 1, const QStringList& variants = {})
        : m_reader(path), m_shard(shard - 1), m_shards(std::max(1, shards)) {
        m_names.SetVariants(variants);
    }

    // The next row of this share, with the picture name it writes (made from the address when the list gives
    // none; a row whose picture an earlier row writes is refused), or nothing after the last. Blank lines and
    // lines whose first character other than a blank is "#" are no rows (they are not counted either). A
    // list that cannot be read on ends the rows (ReadError says why).
    std::optional<TSessionRow> Next() override {
        try {
            while (std::optional<QString> line = m_reader.NextLine()) {
                const QString text = line->trimmed();
                if (text.isEmpty() || text.startsWith(u'#')) continue;
                const qint64 index = m_next++;
                WebsiteEntry entry = EntryFromListFileLine(*line);
                // Every row's name is taken, this share's or not, so that all shares name their pictures
                // alike.
                const TPictureNames::Claim claim = m_names.Take(index, entry.url, entry.picture);
                if (index % m_shards != m_shard) continue;
                entry.picture = claim.picture;
                TSessionRow row;
                row.index = index;
                row.entry = std::move(entry);
                if (claim.sameAs >= 0) row.refusal = TPictureNames::SamePictureText(claim.sameAs);
                return row;
            }
        } catch (const ListFileError& e) {
            m_readError = e.Message();
        }
        return std::nullopt;
    }
    QString ReadError() const override { return m_readError; }

  private:
    TListFileReader m_reader;
    TPictureNames m_names;
    int m_shard;
    int m_shards;
    qint64 m_next = 0;
    QString m_readError;
};
