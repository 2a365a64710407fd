// The values of every family on every entity of the example parts, in
// sessions of one generation of definitions and of several, against what the
// single accessors give. The expected value is built here from the
// accessors themselves, by the test's own rule: an output is taken when the
// accessor answers true and writes it (two calls with different presets give
// the same output), a flag whenever the accessor answers true, a string or
// list when one is handed out with true. Kernel memory is balanced after
// every read.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "examples.h"
#include "ps_mi_attributes.h"
#include "simkernel.h"
#include "value_checks.h"

namespace {

using A = Ps_MiAttributes;
namespace rows = ktwi::rows;

// Two presets of each output type that no example stores.
template <typename Out>
std::pair<Out, Out> Presets() {
    // Gives compares what two calls leave behind, so the two presets must differ. If they were
    // equal, an output the accessor never wrote would look like a written one.
    if constexpr (std::is_same_v<Out, double>) {
        return {1234.5, -9876.25};
    } else if constexpr (std::is_same_v<Out, PK_VECTOR_s>) {
        // The presets differ in all three components, so a vector of which only x is written still
        // compares unequal in SameOutput and is not taken.
        return {PK_VECTOR_s{1.5, 2.5, 3.5}, PK_VECTOR_s{-4.5, -5.5, -6.5}};
    } else {
        // Both numbers go through a cast and must still be different in Out afterwards, which
        // matters when a narrower output type is added.
        return {static_cast<Out>(123457), static_cast<Out>(-765431)};
    }
}

// As a plain function this is preferred to the template below for vectors. The comparison is
// exact, with no tolerance, because both sides come from reading the same stored numbers twice.
bool SameOutput(const PK_VECTOR_s& a, const PK_VECTOR_s& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
template <typename Out>
bool SameOutput(const Out& a, const Out& b) {
    return a == b;
}

// Kernel vectors become library vectors component by component. The template below reaches this
// overload by calling ValueOf without a template argument.
ktwi::Vector ValueOf(const PK_VECTOR_s& v) {
    return {v.x, v.y, v.z};
}
// Member, the type the value holds, is named by the caller and Out is deduced, so one accessor
// output type can serve members of several types.
template <typename Member, typename Out>
Member ValueOf(const Out& out) {
    if constexpr (std::is_same_v<Member, ktwi::Vector>) {
        // Member cannot be deduced from this call, so the template drops out and the plain vector
        // overload above is the one called.
        return ValueOf(out);
    } else if constexpr (std::is_same_v<Member, ktwi::StoredId>) {
        // The accessor gives a bare number while the member keeps it wrapped: an output of 12
        // becomes StoredId{12}.
        return ktwi::StoredId{static_cast<int>(out)};
    } else {
        return static_cast<Member>(out);
    }
}

// Copies unit by unit up to the terminating zero, which is left out. The pointer must not be null,
// so callers test it first. A text that is handed out but empty gives an empty string, not an
// absent value.
std::u16string TextOf(const PsWideChar* s) {
    std::u16string out;
    for (; *s != 0; ++s) {
        out.push_back(static_cast<char16_t>(*s));
    }
    return out;
}
// Constructing a std::string from a null pointer is undefined, so the caller's null test is needed
// here too.
std::string TextOf(const char* s) {
    return s;
}

// Declared ahead because Oracle calls it for nested and repeated records, while its definition
// below creates an Oracle in turn.
template <typename Value>
Value Expected(int entity, int index);

// What one accessor gives, by the rule above.
template <typename Call, typename Out>
bool Gives(Call call, Out& out) {
    // A flag is judged by the answer alone. It starts false, so an accessor that answers true
    // without touching it yields false as a present value.
    if constexpr (std::is_same_v<Out, bool>) {
        out = false;
        return call(out);
    } else {
        auto [first, second] = Presets<Out>();
        // The second call is skipped once the first answers false. The output is still copied
        // then, but the false result tells the caller to ignore it.
        const bool answered = call(first) && call(second);
        out = first;
        // An accessor that writes 7 turns the presets 123457 and -765431 both into 7, and 7 is
        // taken. One that answers true but writes nothing leaves them different, and the member
        // stays unset.
        return answered && SameOutput(first, second);
    }
}

// Computes expected values by calling the accessor each table row names. There is one Fill
// overload per kind of row and the row's type selects it, so a new row kind needs an overload here
// before Expected compiles for a table using it.
class Oracle {
  public:
    Oracle(int entity, int index) : entity_(entity), index_(index) {}

    template <typename Value, typename Member, typename Out, bool kIndexed>
    void Fill(const rows::One<Value, Member, Out, kIndexed>& row, Value& value) {
        auto call = [&](Out& out) {
            // Indexed accessors take one more argument. The choice has to be made at compile time,
            // since the call for the other kind would not compile.
            if constexpr (kIndexed) {
                return row.read(entity_, index_, out);
            } else {
                return row.read(entity_, out);
            }
        };
        if constexpr (std::is_pointer_v<Out>) {
            // Strings start from null rather than from presets, because whatever the pointer holds
            // afterwards is passed to ReleaseMemoryOf.
            Out text = nullptr;
            if (call(text) && text != nullptr) {
                value.*row.field = TextOf(text);
            }
            // Done whatever the accessor answered, so a string handed out along with false is
            // released too. A pointer still null is expected to give true as well.
            EXPECT_TRUE(A::ReleaseMemoryOf(text));
        } else {
            Out out{};
            if (Gives(call, out)) {
                value.*row.field = ValueOf<Member>(out);
            }
        }
    }

    template <typename Value, typename Member, typename Element>
    void Fill(const rows::List<Value, Member, Element>& row, Value& value) {
        // Two different negative counts: if neither call writes its count they stay unequal and
        // the list is not taken.
        int counts[2] = {-1, -2};
        Element* lists[2] = {nullptr, nullptr};
        bool answered = true;
        for (int k = 0; k < 2; ++k) {
            // The read stands left of the && so that the second call is made even after the first
            // has failed.
            answered = row.read(entity_, counts[k], lists[k]) && answered;
        }
        if (answered && counts[0] == counts[1]) {
            std::vector<Member> items;
            // A null list ends the loop at once, so the member becomes an empty list that is
            // present, which differs from no list.
            for (int i = 0; lists[0] != nullptr && i < counts[0]; ++i) {
                items.push_back(ValueOf<Member>(lists[0][i]));
            }
            value.*row.field = items;
        }
        // Each call may have handed out an array of its own, so both are released, also when the
        // list was not taken.
        for (Element*& list : lists) {
            EXPECT_TRUE(A::ReleaseMemoryOf(list));
        }
    }

    template <typename Value>
    void Fill(const rows::Mark<Value>& row, Value& value) {
        // A mark has no output: the answer itself is the value, and false is stored as well.
        value.*row.field = row.read(entity_);
    }

    template <typename Value>
    void Fill(const rows::Pair<Value>& row, Value& value) {
        // Both vectors come from one call and are taken together or not at all. The answer alone
        // decides here, without presets.
        PK_VECTOR_s first{}, second{};
        if (row.read(entity_, first, second)) {
            value.*row.field = std::array<ktwi::Vector, 2>{ValueOf(first), ValueOf(second)};
        }
    }

    template <typename Value, typename Nested>
    void Fill(const rows::Record<Value, Nested>& row, Value& value) {
        // The nested record is read from the same entity and at the same index, so a record inside
        // row 1 is filled from row 1 as well.
        value.*row.field = Expected<Nested>(entity_, index_);
    }

    template <typename Value, typename Type>
    void Fill(const rows::ZoneModifiers<Value, Type>& row, Value& value) {
        // The three arrays run in parallel. Their pointers start null because they are released
        // below even when the read answers false.
        int count = 0;
        Type* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        if (row.read(entity_, index_, count, types, flags, magnitudes)) {
            // The list gets its full length up front, so a count handed out with null arrays still
            // shows as that many default elements.
            std::vector<ktwi::ZoneModifier<Type>> list(static_cast<std::size_t>(count));
            for (int i = 0; types != nullptr && i < count; ++i) {
                list[static_cast<std::size_t>(i)] = {types[i], flags[i], magnitudes[i]};
            }
            value.*row.field = list;
        }
        EXPECT_TRUE(A::ReleaseMemoryOf(types));
        EXPECT_TRUE(A::ReleaseMemoryOf(flags));
        EXPECT_TRUE(A::ReleaseMemoryOf(magnitudes));
    }

    template <typename Value>
    void Fill(const rows::Index<Value>& row, Value& value) {
        value.*row.field = index_;
    }

    // As many records as the count member says.
    template <typename Value, typename Element>
    void Fill(const rows::Indexed<Value, Element>& row, Value& value) {
        // The count is taken from the value filled so far, so its row must come before this one in
        // the table. A count of 2 gives records 0 and 1; an absent count gives none.
        for (int i = 0; i < (value.*row.count).value_or(0); ++i) {
            (value.*row.field).push_back(Expected<Element>(entity_, i));
        }
    }

    template <typename Value, std::size_t N>
    void Fill(const rows::Texts<Value, N>& row, Value& value) {
        // A text that is not handed out leaves its slot at the default, so later texts keep their
        // positions.
        for (std::size_t i = 0; i < N; ++i) {
            PsWideChar* text = nullptr;
            if (row.read(entity_, static_cast<int>(i), text) && text != nullptr) {
                (value.*row.field)[i] = TextOf(text);
            }
            A::ReleaseMemoryOf(text);
        }
    }

    // The type of each zone modifier that row 0 lists.
    template <typename Value>
    void Fill(const rows::ZoneModifierTypes<Value>& row, Value& value) {
        int count = 0;
        PMIZoneModifierType* types = nullptr;
        int* flags = nullptr;
        double* magnitudes = nullptr;
        // Only the count is needed from this call. It is reset on a false answer so that a number
        // left in it cannot drive the loop below.
        if (!A::GetAttGeomTolRowZoneModifiers(entity_, 0, count, types, flags, magnitudes)) {
            count = 0;
        }
        A::ReleaseMemoryOf(types);
        A::ReleaseMemoryOf(flags);
        A::ReleaseMemoryOf(magnitudes);
        for (int i = 0; i < count; ++i) {
            int type = 0;
            // Each index is asked on its own, and one that gives no type is skipped, so the list
            // may be shorter than the count.
            if (Gives([&](int& out) { return row.read(entity_, i, out); }, type)) {
                (value.*row.field).push_back(static_cast<PMIZoneModifierType>(type));
            }
        }
    }

    // The properties as the kernel holds them.
    template <typename Value>
    void Fill(const rows::Properties<Value>& row, Value& value) {
        // Zero means the session has no such definition. The member then keeps its default instead
        // of becoming an empty list.
        const int note = simkernel::FindAttDefTag("KTWATTRIB_NOTE_2");
        if (note == 0) {
            return;
        }
        std::vector<ktwi::UserProperty> properties;
        for (int attrib : simkernel::AttributesOf(entity_, note)) {
            ktwi::UserProperty property;
            // A field that was never set leaves the member at its default, which keeps it apart
            // from a stored empty text.
            if (simkernel::FieldIsSet(attrib, 0)) {
                property.name = simkernel::GetUString(attrib, 0);
            }
            if (simkernel::FieldIsSet(attrib, 1)) {
                property.value = simkernel::GetUString(attrib, 1);
            }
            if (simkernel::FieldIsSet(attrib, 2)) {
                // An empty list makes at() throw, which fails the test instead of reading past the
                // end.
                property.type = simkernel::GetInts(attrib, 2).at(0);
            }
            properties.push_back(property);
        }
        value.*row.field = properties;
    }

  private:
    int entity_;
    int index_;
};

template <typename Value>
Value Expected(int entity, int index) {
    // Starts from a default value and lets each row of the family's table fill its own member in
    // table order. Members no accessor answers for keep their defaults.
    Value value;
    Oracle oracle(entity, index);
    ktwi::pmi_detail::ForEachRow(ktwi::Fields<Value>::Table(),
                                 [&](const auto& row) { oracle.Fill(row, value); });
    return value;
}

// The members whose values differ.
template <typename Value>
std::string Differences(const Value& a, const Value& b) {
    // Each name is added with a space in front, which is why the message in ExpectSameFamily ends
    // in "differs in" without one.
    std::string names;
    ktwi::pmi_detail::ForEachRow(ktwi::Fields<Value>::Table(), [&](const auto& row) {
        if (!ktwi_test::SameMember(a.*row.field, b.*row.field)) {
            names += std::string(" ") + row.member;
        }
    });
    return names;
}

// The family's value as the accessors give it; none when they give nothing.
template <typename Value>
std::optional<Value> ExpectedFamily(int entity) {
    if constexpr (std::is_same_v<Value, ktwi::UserProperties>) {
        int type = 0;
        // User properties are expected only where the group type reads 9, whatever property
        // attributes the entity carries.
        if (!A::GetAttGroupType(entity, type) || type != 9) {
            return std::nullopt;
        }
    }
    Value value = Expected<Value>(entity, 0);
    // A value equal to a default one means that no accessor gave anything, so the reader is
    // expected to return none rather than an empty value.
    if (ktwi_test::Same(value, Value{})) {
        return std::nullopt;
    }
    return value;
}

template <typename Value>
void ExpectSameFamily(const std::optional<Value>& got, const std::optional<Value>& expected,
                      const char* what) {
    // A failed ASSERT leaves this helper, so neither optional is dereferenced when just one of
    // them holds a value. The calling loop goes on with the next family.
    ASSERT_EQ(got.has_value(), expected.has_value()) << what;
    if (got) {
        EXPECT_TRUE(ktwi_test::Same(*got, *expected))
            << what << ": differs in" << Differences(*got, *expected);
    }
}

class ValuesTest : public ktwi_test::ExampleSession,
                   public ::testing::WithParamInterface<ktwi_test::ExampleSessionKind> {};

TEST_P(ValuesTest, EveryFamilyEqualsWhatTheAccessorsGive) {
    const std::vector<int> entities = Open(GetParam());
    std::set<std::string> found;
    for (int entity : entities) {
        ktwi_test::ForEachFamily([&](const auto& family) {
            using Value = typename std::decay_t<decltype(*family.read(0))>;
            SCOPED_TRACE(std::string(family.name) + " of " + std::to_string(entity));
            // The count is compared before ExpectedFamily runs, because that makes kernel calls of
            // its own and would blur which side left a block behind.
            const std::size_t blocks = simkernel::LiveBlockCount();
            const std::optional<Value> got = family.read(entity);
            EXPECT_EQ(simkernel::LiveBlockCount(), blocks) << "kernel memory outstanding";
            ExpectSameFamily(got, ExpectedFamily<Value>(entity), family.name);
            if (got) {
                found.insert(family.name);
            }
        });
    }
    // With no family found, the comparisons above would all have been none against none and proved
    // nothing.
    EXPECT_FALSE(found.empty()) << "the example holds no annotation";
}

// ReadPart gives every entity's value of every family that has one, in the
// order of its entities, and names each entity as MiNames does.
TEST_P(ValuesTest, ReadPartHoldsEveryValueOfEveryEntity) {
    Open(GetParam());
    for (int part : parts_) {
        const std::size_t blocks = simkernel::LiveBlockCount();
        const ktwi::PartAnnotations annotations = ktwi::ReadPart(part, simkernel::EntitiesOf(part));
        EXPECT_EQ(simkernel::LiveBlockCount(), blocks) << "kernel memory outstanding";
        ASSERT_FALSE(annotations.entities.empty());
        EXPECT_EQ(annotations.entities[0].tag, part);
        EXPECT_EQ(annotations.entities[0].kind, ktwi::EntityKind::kPart);
        // One cursor per family into its list of annotations, so the array needs at least as many
        // slots as ForEachFamily visits families.
        std::size_t next[15] = {};
        for (std::size_t i = 0; i < annotations.entities.size(); ++i) {
            const ktwi::PartEntity& entity = annotations.entities[i];
            std::size_t f = 0;
            ktwi_test::ForEachFamily([&](const auto& family) {
                using Value = typename std::decay_t<decltype(*family.read(0))>;
                // The expected value comes from the family's single reader, which the test above
                // has compared with the accessors.
                const std::optional<Value> expected = family.read(entity.tag);
                const std::vector<ktwi::Annotation<Value>>& held =
                    annotations.*
                    (std::get<ktwi::pmi_detail::Family<Value>>(ktwi::pmi_detail::Families()).list);
                std::optional<Value> got;
                // A list holds just the entities that have a value. With entries for entities 0
                // and 3, the cursor waits at the second entry while i is 1 and 2 and moves on at
                // 3. An entry out of order is never matched and shows up as a missing value.
                if (next[f] < held.size() && held[next[f]].entity == i) {
                    got = held[next[f]++].value;
                }
                ExpectSameFamily(got, expected, family.name);
                if constexpr (std::is_same_v<Value, ktwi::MiNames>) {
                    EXPECT_EQ(entity.id, expected ? expected->id : std::nullopt);
                    EXPECT_EQ(entity.label, expected ? expected->label : std::nullopt);
                    EXPECT_EQ(entity.name, expected ? expected->name : std::nullopt);
                }
                // Counted for each family, with or without a value, so that f keeps naming the
                // same cursor for every entity.
                ++f;
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ValuesTest, ::testing::ValuesIn(ktwi_test::ExampleSessions()),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored id resolves to the group that carries it, as KTWI_FindGroupById
// does; an id no group carries to none.
class ResolveTest : public ktwi_test::ExampleSession {};

TEST_F(ResolveTest, FollowsAToleranceToItsFrame) {
    Open(ktwi_test::ExampleSessionNamed("pmi_current"));
    const int part = parts_.at(0);
    int frames = 0;
    for (int group : simkernel::GroupsOf(part)) {
        const std::optional<ktwi::GeometricTolerance> tolerance =
            ktwi::ReadGeometricTolerance(group);
        // Groups that are no tolerance, or a tolerance without a frame, are passed over; the count
        // after the loop makes sure some were followed.
        if (!tolerance || !tolerance->datumReferenceFrame) {
            continue;
        }
        const std::optional<int> frame = ktwi::Resolve(part, *tolerance->datumReferenceFrame);
        ASSERT_TRUE(frame.has_value());
        int id = 0;
        EXPECT_TRUE(A::GetAttTag(*frame, id));
        // Closes the circle: the group that was found must itself carry the id the tolerance
        // stores.
        EXPECT_EQ(id, tolerance->datumReferenceFrame->value);
        EXPECT_TRUE(ktwi::ReadDatumReferenceFrame(*frame).has_value());
        ++frames;
    }
    EXPECT_GT(frames, 0);
    // Neither an id that no group carries nor a part tag of 0 may resolve, and both must give none
    // rather than some default tag.
    EXPECT_FALSE(ktwi::Resolve(part, ktwi::StoredId{-424242}).has_value());
    EXPECT_FALSE(ktwi::Resolve(0, ktwi::StoredId{1}).has_value()) << "no part";
}

}  // namespace
