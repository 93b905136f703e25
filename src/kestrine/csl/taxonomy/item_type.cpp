// CSL item types as tests on an entry's type and its direct parents' types.
#include "kestrine/csl/taxonomy/item_type.hpp"

#include <initializer_list>

#include "kestrine/csl/taxonomy/parents.hpp"

namespace tessel::engine {

using types::Entry;
using types::EntryType;

namespace {

// True when any listed type is the type of a direct parent with the Part role, checked in list
// order. Series and multi-volume parents never count here.
bool has_parent_of_any(const Entry& entry, std::initializer_list<EntryType> types) noexcept {
    for (EntryType type : types)
        if (has_parent_of_type(entry, type)) return true;
    return false;
}

bool is_a(const Entry& entry, EntryType type) noexcept { return entry.entry_type == type; }

// An entry of type Post counts, and so does any entry held by a Thread, whatever its own type.
bool is_post(const Entry& e) noexcept { return is_a(e, EntryType::Post) || has_parent_of_type(e, EntryType::Thread); }
bool is_post_weblog(const Entry& e) noexcept { return has_parent_of_type(e, EntryType::Blog); }

// Audio held by one of these parents counts as a score. This test also keeps such audio out of
// Broadcast.
bool is_musical_score(const Entry& e) noexcept {
    using enum EntryType;
    return is_a(e, Audio) && has_parent_of_any(e, {Book, Periodical, Reference, Misc, Blog, Web});
}

}  // namespace

// Item types that no entry can match return false outright. The final return covers values outside
// the enum.
bool entry_matches_item_type(const Entry& e, csl::ItemType type) noexcept {
    using enum EntryType;
    using I = csl::ItemType;
    switch (type) {
        case I::Article:
            // An Article under none of these parents is a generic article. One in a Periodical
            // also matches ArticleJournal, and one in a Newspaper also matches ArticleNewspaper.
            return is_a(e, Article) && !has_parent_of_any(e, {Blog, Periodical, Newspaper, Proceedings, Report, Thesis});
        case I::ArticleJournal:
            // A whole issue of a journal is cited as its articles are.
            return (is_a(e, Article) || is_a(e, Periodical)) && has_parent_of_type(e, Periodical);
        case I::ArticleNewspaper: return is_a(e, Article) && has_parent_of_type(e, Newspaper);
        // Legislation splits on the publisher field. Without one it is a bill; with one it is
        // legislation, as in the Legislation case.
        case I::Bill: return is_a(e, Legislation) && !e.publisher();
        case I::Book:
            // A work of reference on its own (a manual, a dictionary, also
            // in a series) is a book, and so is an edited collection.
            return (is_a(e, Book) && !has_parent_of_type(e, Periodical)) || is_a(e, Proceedings) ||
                   (is_a(e, Reference) && !is_part_of_a_parent(e)) || is_a(e, Anthology);
        case I::Broadcast:
            // The parents list is read directly here, so any parent counts, a series included.
            // Audio or video with a parent is a broadcast unless it is a musical score. Without
            // parents, video is a motion picture and audio is a song.
            return (is_a(e, Video) || is_a(e, Audio)) && !e.parents.empty() && !is_musical_score(e);
        case I::Chapter:
            return (is_a(e, Anthos) && has_parent_of_type(e, Anthology)) ||
                   (is_a(e, Chapter) && has_parent_of_any(e, {Book, Anthology, Proceedings}));
        case I::Document: return is_a(e, Misc);
        // An Entry inside a Reference work is an encyclopedia entry instead, by the next case.
        case I::Entry: return is_a(e, Entry) && !has_parent_of_type(e, Reference);
        case I::EntryEncyclopedia: return has_parent_of_type(e, Reference);
        case I::Event: return is_a(e, Exhibition);
        case I::Figure: return is_a(e, Artwork) && has_parent_of_type(e, Article);
        case I::Graphic: return is_a(e, Artwork) && !has_parent_of_type(e, Article);
        case I::LegalCase: return is_a(e, Case);
        case I::Legislation: return is_a(e, Legislation) && e.publisher().has_value();
        case I::Manuscript: return is_a(e, Manuscript);
        case I::MotionPicture: return is_a(e, Video) && e.parents.empty();
        case I::MusicalScore: return is_musical_score(e);
        case I::PaperConference: return is_a(e, Article) && has_parent_of_type(e, Proceedings);
        case I::Patent: return is_a(e, Patent);
        case I::Periodical: return is_a(e, Book) && has_parent_of_type(e, Periodical);
        case I::Post: return is_post(e);
        case I::PostWeblog: return is_post_weblog(e);
        case I::Report: return is_a(e, Report) || has_parent_of_type(e, Report);
        case I::Software: return is_a(e, Repository);
        case I::Song: return is_a(e, Audio) && e.parents.empty();
        case I::Thesis: return is_a(e, Thesis) || has_parent_of_type(e, Thesis);
        // Posts are excluded first, so a post under a blog or web parent is not also a webpage. A
        // Misc counts only when it has a URL.
        case I::Webpage:
            return !is_post_weblog(e) && !is_post(e) &&
                   ((is_a(e, Misc) && e.url()) || has_parent_of_type(e, Web) || is_a(e, Web) || is_a(e, Blog) ||
                    is_a(e, Thread));
        case I::ArticleMagazine:
        case I::Classic:
        case I::Collection:  // an archival holding, which no entry type is
        case I::Dataset:
        case I::EntryDictionary:
        case I::Hearing:
        case I::Interview:
        case I::Map:
        case I::Pamphlet:
        case I::Performance:
        case I::PersonalCommunication:
        case I::Regulation:
        case I::Review:
        case I::ReviewBook:
        case I::Speech:
        case I::Standard:
        case I::Treaty:
            return false;
    }
    return false;
}

}  // namespace tessel::engine
