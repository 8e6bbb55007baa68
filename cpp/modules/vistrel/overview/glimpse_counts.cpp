// Glue of the glimpse's counting pass: reads each column's buffers (numpy arrays,
// the codes of a categorical, the data and mask of a nullable column, the object
// array of a text column) and hands them to overview/counting.hpp.
#include "overview/glimpse_counts.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"

namespace vistrel::overview {

using namespace qvx;
using counting::Counts;
using counting::Element;
using counting::MissingRule;
using counting::NumericColumn;
using counting::TextView;

namespace {

thread_local CountingPass* current = nullptr;

// What the views of a text column point into while the pass counts without the
// GIL: the user's code may write into the column meanwhile, and a write in place
// frees the texts it replaces. Short texts (most of them) are copied here, which
// costs less than taking and giving back a reference to each; a longer text is
// held by a strong reference instead, given back when the store is destroyed or
// released, both with the GIL held.
class TextStore {
public:
    static constexpr std::size_t longest_copied = 64;  // bytes

    TextStore() = default;
    TextStore(TextStore&& other) noexcept
        : chunks_(std::move(other.chunks_)), held_(std::move(other.held_)), free_(other.free_), left_(other.left_) {
        other.forget();
    }
    TextStore& operator=(TextStore&& other) noexcept {
        if (this != &other) {
            release();
            chunks_ = std::move(other.chunks_);
            held_ = std::move(other.held_);
            free_ = other.free_;
            left_ = other.left_;
            other.forget();
        }
        return *this;
    }
    ~TextStore() { release(); }

    // The characters of the text `o` (`bytes` of them at `data`), where they stay until the store is released.
    const void* keep(PyObject* o, const void* data, std::size_t bytes) {
        if (bytes > longest_copied) {
            Py_INCREF(o);
            held_.push_back(o);
            return data;
        }
        if (bytes == 0) {
            static const std::byte empty{};
            return &empty;
        }
        if (bytes > left_) {
            constexpr std::size_t chunk = std::size_t(1) << 20;
            chunks_.push_back(std::make_unique<std::byte[]>(chunk));
            free_ = chunks_.back().get();
            left_ = chunk;
        }
        std::byte* at = free_;
        std::memcpy(at, data, bytes);
        free_ += bytes;
        left_ -= bytes;
        return at;
    }

    // Frees the copies (no GIL needed); the held texts stay until `release`.
    void drop_copies() {
        std::vector<std::unique_ptr<std::byte[]>>().swap(chunks_);
        free_ = nullptr;
        left_ = 0;
    }

    void release() {
        for (PyObject* o : held_) Py_DECREF(o);
        std::vector<PyObject*>().swap(held_);
        drop_copies();
    }

private:
    void forget() {
        held_.clear();
        drop_copies();
    }
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<PyObject*> held_;
    std::byte* free_ = nullptr;
    std::size_t left_ = 0;
};

// Where the values of a column are and how they are read. The objects in `keep`
// hold the buffers until the pass ends.
struct Source {
    enum class Kind { numeric, texts } kind = Kind::numeric;
    NumericColumn numeric;
    const std::byte* objects = nullptr;  // texts: the array of object pointers
    std::int64_t length = 0, stride = 0;
    std::vector<Obj> keep;
    // texts, once read: the views of the present entries, the missing count;
    // unreadable when an entry is neither a text nor missing
    std::vector<TextView> texts;
    TextStore store;  // what `texts` views
    Counts counts;
    bool readable = false;
};

// The one-dimensional native-order numpy array `array` as a strided buffer.
struct Buffer {
    const std::byte* data = nullptr;
    std::int64_t length = 0, stride = 0, itemsize = 0;
    char kind = 0;
};

std::optional<Buffer> buffer_of(Obj array) {
    Obj dtype = array.attr("dtype");
    if (nb::cast<long>(array.attr("ndim")) != 1 || !truthy(dtype.attr("isnative"))) return std::nullopt;
    Buffer b;
    b.length = nb::cast<std::int64_t>(item(array.attr("shape"), Py_ssize_t(0)));
    b.stride = nb::cast<std::int64_t>(item(array.attr("strides"), Py_ssize_t(0)));
    b.itemsize = nb::cast<std::int64_t>(dtype.attr("itemsize"));
    b.kind = nb::cast<std::string>(dtype.attr("kind"))[0];
    Obj face = array.attr("__array_interface__");
    b.data = reinterpret_cast<const std::byte*>(nb::cast<std::uintptr_t>(item(item(face, "data"), Py_ssize_t(0))));
    return b;
}

std::optional<Element> element_of(const Buffer& b) {
    switch (b.kind) {
        case 'f':
            if (b.itemsize == 8) return Element::f64;
            if (b.itemsize == 4) return Element::f32;
            return std::nullopt;  // float16 and longer floats: pandas' path
        case 'i':
            switch (b.itemsize) {
                case 8: return Element::i64;
                case 4: return Element::i32;
                case 2: return Element::i16;
                case 1: return Element::i8;
            }
            return std::nullopt;
        case 'u':
        case 'b':
            switch (b.itemsize) {
                case 8: return Element::u64;
                case 4: return Element::u32;
                case 2: return Element::u16;
                case 1: return Element::u8;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// A numeric source over `values` (a numpy array), with `mask` (a numpy bool
// array or None) marking missing entries.
std::optional<Source> numeric_source(Obj values, MissingRule rule, Obj mask = none()) {
    auto b = buffer_of(values);
    if (!b) return std::nullopt;
    auto element = element_of(*b);
    if (!element) return std::nullopt;
    Source s;
    s.numeric = NumericColumn{*element, rule, b->data, b->length, b->stride, nullptr, 1};
    s.keep = {values, mask};
    if (!mask.is_none()) {
        auto m = buffer_of(mask);
        if (!m || m->kind != 'b' || m->length != b->length) return std::nullopt;
        s.numeric.mask = reinterpret_cast<const std::uint8_t*>(m->data);
        s.numeric.mask_stride = m->stride;
    }
    return s;
}

std::optional<Source> text_source(Obj objects, Source::Kind kind) {
    auto b = buffer_of(objects);
    if (!b || b->kind != 'O' || b->length >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    Source s;
    s.kind = kind;
    s.objects = b->data;
    s.length = b->length;
    s.stride = b->stride;
    s.keep = {objects};
    return s;
}

// How the column `series` is counted in C++, or nullopt for pandas' path.
std::optional<Source> source_of(Obj series) {
    Obj pd = g("pd"), np = g("np");
    if (!isinstance(series, pd.attr("Series"))) return std::nullopt;  // a label that names several columns
    Obj dtype = series.attr("dtype");
    std::optional<Source> s;
    if (isinstance(dtype, np.attr("dtype"))) {
        Obj values = series.attr("to_numpy")();
        char kind = nb::cast<std::string>(dtype.attr("kind"))[0];
        if (kind == 'f')
            s = numeric_source(values, MissingRule::nan);
        else if (kind == 'i' || kind == 'u' || kind == 'b')
            s = numeric_source(values, MissingRule::none);
        else if (kind == 'M' || kind == 'm')
            s = numeric_source(values.attr("view")(np.attr("int64")), MissingRule::min_int64);
        else if (kind == 'O')
            s = text_source(values, Source::Kind::texts);
    } else if (isinstance(dtype, pd.attr("CategoricalDtype"))) {
        s = numeric_source(series.attr("array").attr("codes"), MissingRule::negative);
    } else if (isinstance(dtype, pd.attr("DatetimeTZDtype"))) {
        s = numeric_source(series.attr("array").attr("asi8"), MissingRule::min_int64);
    } else if (isinstance(dtype, pd.attr("StringDtype"))) {
        if (equal(dtype.attr("storage"), nb::str("python")))
            s = text_source(series.attr("array").attr("_ndarray"), Source::Kind::texts);
    } else {
        Obj array = series.attr("array");
        Obj masked = import_from("pandas.core.arrays.masked", "BaseMaskedArray");
        // a nullable column: the mask alone says what is missing (a float NaN under no mask is a value)
        if (isinstance(array, masked))
            s = numeric_source(array.attr("_data"), MissingRule::none, array.attr("_mask"));
    }
    if (s) s->keep.push_back(series);
    return s;
}

// ---------------------------------------------------------------- counting

// Reads the entries of a text column as views of their characters, with the
// GIL held (the counting then runs without it). Missing entries are None, NaN,
// pandas' NA and NaT, as pandas' isna() finds them; any other entry that is no
// text leaves the column to pandas (false). Missing entries are counted as
// missing, never as distinct values (in an object column too).
bool read_entries(Source& s, PyObject* na, PyObject* nat) {
    std::vector<TextView>& texts = s.texts;
    nb::gil_scoped_acquire held;
    texts.reserve(static_cast<std::size_t>(s.length));
    constexpr std::int64_t ahead = 16;  // objects asked from memory before they are read
    auto object_at = [&s](std::int64_t i) {
        PyObject* o;
        std::memcpy(&o, s.objects + i * s.stride, sizeof o);
        return o;
    };
    for (std::int64_t i = 0; i < s.length; ++i) {
        if (i + ahead < s.length) __builtin_prefetch(object_at(i + ahead));
        PyObject* o = object_at(i);
        if (PyUnicode_CheckExact(o)) {
#if PY_VERSION_HEX < 0x030C0000
            if (PyUnicode_READY(o) != 0) {
                PyErr_Clear();
                return false;
            }
#endif
            const Py_ssize_t length = PyUnicode_GET_LENGTH(o);
            if (length >= std::numeric_limits<std::uint32_t>::max()) return false;
            const auto width = static_cast<std::uint8_t>(PyUnicode_KIND(o));
            const void* data = s.store.keep(o, PyUnicode_DATA(o), static_cast<std::size_t>(length) * width);
            texts.push_back(TextView{data, static_cast<std::uint32_t>(length), width});
            continue;
        }
        const bool missing = o == Py_None || (PyFloat_Check(o) && std::isnan(PyFloat_AS_DOUBLE(o))) || o == na ||
                             o == nat;
        if (!missing) return false;
        ++s.counts.missing;
    }
    return true;
}

void read_texts(Source& s, PyObject* na, PyObject* nat, PyObject* texts_read) {
    s.readable = read_entries(s, na, nat);
    if (!s.readable) {
        // a column left to pandas lets its views go now: the pass may read many more columns before it ends
        std::vector<TextView>().swap(s.texts);
        nb::gil_scoped_acquire held;
        s.store.release();
    }
    if (texts_read) {
        // a test's hook, called once a column's texts are read and before they are counted
        nb::gil_scoped_acquire held;
        nb::borrow(texts_read)();
    }
}

std::optional<Counts> count_texts(Source& s) {
    if (!s.readable) return std::nullopt;
    s.counts.distinct = counting::count_distinct_texts(s.texts);
    std::vector<TextView>().swap(s.texts);
    s.store.drop_copies();
    return s.counts;
}

// The pool's size: QUORVEX_GLIMPSE_THREADS when it holds a positive number, else
// one thread per processor that the process may run on (its affinity, so that a
// process limited to 2 of 8 processors starts 2 threads).
unsigned pool_size() {
    Obj os = import("os");
    Obj setting = os.attr("environ").attr("get")("QUORVEX_GLIMPSE_THREADS");
    if (!setting.is_none()) {
        try {
            long n = nb::cast<long>(builtin("int")(setting));
            if (n > 0) return static_cast<unsigned>(std::min<long>(n, 1024));
        } catch (nb::python_error&) {
        }
    }
    if (hasattr(os, "sched_getaffinity")) return std::max<unsigned>(1, len(os.attr("sched_getaffinity")(0)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Counts every source (nullopt stays nullopt) on up to `threads` threads; a
// column too small to be worth a thread of its own shares one. Numeric columns
// go first; meanwhile this thread reads the text columns' entries, which needs
// the GIL, one column after the other.
std::vector<std::optional<Counts>> count_sources(std::vector<std::optional<Source>>& sources, unsigned threads,
                                                 const std::vector<std::int64_t>& distinct_estimates = {}) {
    std::vector<std::optional<Counts>> results(sources.size());
    std::vector<std::size_t> order;
    std::size_t first_text = 0;
    std::int64_t values = 0;
    for (bool texts : {false, true}) {
        if (texts) first_text = order.size();
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i] && (sources[i]->kind != Source::Kind::numeric) == texts) {
                order.push_back(i);
                values += texts ? sources[i]->length : sources[i]->numeric.length;
            }
    }
    // the columns that take longest first (of each kind), so that none of them starts
    // last: the more distinct values, the longer
    if (!distinct_estimates.empty()) {
        auto longest_first = [&](std::size_t a, std::size_t b) { return distinct_estimates[a] > distinct_estimates[b]; };
        std::stable_sort(order.begin(), order.begin() + first_text, longest_first);
        std::stable_sort(order.begin() + first_text, order.end(), longest_first);
    }
    constexpr std::int64_t values_per_thread = 1 << 18;  // a few milliseconds of counting
    threads = static_cast<unsigned>(std::min<std::int64_t>(threads, std::max<std::int64_t>(1, values / values_per_thread)));
    PyObject* na = g("pd").attr("NA").ptr();  // singletons, held by pandas
    PyObject* nat = g("pd").attr("NaT").ptr();
    Obj texts_read = nb::getattr(mod().ptr(), "_texts_read_hook", none());
    PyObject* hook = texts_read.is_none() ? nullptr : texts_read.ptr();
    nb::gil_scoped_release unlocked;
    counting::count_in_parallel(
        order.size(), threads,
        [&](std::size_t k) {
            Source& s = *sources[order[k]];
            results[order[k]] = k < first_text ? counting::count_numeric(s.numeric) : count_texts(s);
        },
        first_text, [&](std::size_t k) { read_texts(*sources[order[k]], na, nat, hook); });
    return results;
}

Obj counts_pair(const std::optional<Counts>& c) {
    if (!c) return none();
    return nb::make_tuple(nb::int_(c->missing), nb::int_(c->distinct));
}

}  // namespace

CountingPass::CountingPass(Obj df_, Obj columns, Obj estimate) : df(df_), outer_(current) {
    std::vector<Obj> labels;
    std::vector<std::optional<Source>> sources;
    std::vector<std::int64_t> distinct_estimates;
    for (handle label : columns) {
        labels.push_back(nb::borrow(label));
        try {
            sources.push_back(source_of(item(df, label)));
        } catch (nb::python_error&) {
            sources.push_back(std::nullopt);  // pandas' path meets the same error where the table asks
        }
        if (!estimate.is_none()) {
            PyObject* kept = PyDict_GetItemWithError(estimate.ptr(), label.ptr());
            if (!kept) PyErr_Clear();  // a label that cannot be a key (a list): no estimate
            distinct_estimates.push_back(kept && kept != Py_None
                                             ? nb::cast<std::int64_t>(item(kept, Py_ssize_t(1))) : 0);
        }
    }
    std::vector<std::optional<Counts>> results = count_sources(sources, pool_size(), distinct_estimates);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (PyDict_SetItem(counts.ptr(), labels[i].ptr(), counts_pair(results[i]).ptr()) != 0)
            PyErr_Clear();  // a label that cannot be a key: the table asks pandas
    current = this;
}

CountingPass::~CountingPass() { current = outer_; }

std::optional<Counts> glimpse_counts(Obj df, Obj column) {
    for (CountingPass* pass = current; pass; pass = pass->outer_) {
        if (!same(pass->df, df)) continue;
        PyObject* kept = PyDict_GetItemWithError(pass->counts.ptr(), column.ptr());
        if (kept) {
            if (kept == Py_None) return std::nullopt;
            return Counts{nb::cast<std::int64_t>(item(kept, Py_ssize_t(0))),
                          nb::cast<std::int64_t>(item(kept, Py_ssize_t(1)))};
        }
        if (PyErr_Occurred()) {
            PyErr_Clear();  // a label that cannot be a key: pandas' path
            return std::nullopt;
        }
    }
    std::vector<std::optional<Source>> sources(1);
    try {
        sources[0] = source_of(item(df, column));
    } catch (nb::python_error&) {
        return std::nullopt;  // pandas' path meets the same error
    }
    return count_sources(sources, 1)[0];
}

}  // namespace vistrel::overview
