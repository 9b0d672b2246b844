/*
 * Pins down the request decoder and the table of traits behind it. Case tables pair a JSON text
 * with the exact message it must give, and kVariantCases holds an accepted object and array form
 * per type in variant order, so that a position in it is also the expected index for the decoding
 * test and the traits test. The credential tests keep raw pointers into the request's text buffers
 * across decode_request to see them zeroed, which works because the value is consumed in place.
 */
#include "protocol/request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "protocol/test_support.h"

namespace odl::protocol {
namespace {

using testing::message_of;
using testing::parse_json;

// Parses afresh on each call, so the decoder may consume and wipe the value without touching
// another case. The helper of the same name in request.cpp does not clash, as both have internal
// linkage.
Result<Request> decode(std::string_view text) { return decode_request(parse_json(text)); }

std::string message(std::string_view text) { return message_of(decode(text)); }

constexpr std::string_view kAllTypes =
    "`beginPdfExport`, `printPdfExport`, `cancelPdfExport`, `appearance`, `setAppearance`, "
    "`appearanceReady`, `taskHistory`, `taskLinks`, `createLinkedTask`, `undoLinkedTask`, "
    "`assignees`, `assigneeChange`, `plannerOverview`, `plannerCards`, `getPlannerTask`, "
    "`getPlannerDraft`, `plannerTaskStates`, `queryPlannerTasks`, `savePlannerDraft`, "
    "`plannerChange`, `status`, `create`, `unlock`, `confirmRecovery`, `pendingRecovery`, "
    "`lock`, `touch`, `list`, `get`, `save`, `toggle`, `settings`, `setSettings`, "
    "`changePassword`, `addAttachment`, `clipboardImageFiles`, `addPastedImage`, "
    "`readAttachment`, `saveAttachment`, `backup`, `dailyBackup`, `restore`, `export`, "
    "`close`, `openLink`";

// `message` is an owning string because some expectations are joined with kAllTypes at run time;
// `json` can stay a view, as it points at literals.
struct MessageCase {
  std::string_view json;
  std::string message;
};

// Every message form, in the object form and the array form where it exists.
TEST(DecodeRequest, MessageFormsByteForByte) {
  // `Get` differs from a real type in case alone, so this also shows that the tag is compared
  // exactly.
  const std::string unknown_variant =
      "unknown variant `Get`, expected one of " + std::string(kAllTypes);
  // Lengths in the array form leave out the type text: ["unlock","x"] has two elements but is
  // reported as length 1. Too few elements are described by the variant's name, too many by the
  // bare count.
  const MessageCase cases[] = {
      // The request is neither an object nor an array.
      {R"("status")", R"(invalid type: string "status", expected internally tagged enum Request)"},
      {"null", "invalid type: null, expected internally tagged enum Request"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum Request"},
      {"-3", "invalid type: integer `-3`, expected internally tagged enum Request"},
      {"2.5", "invalid type: floating point `2.5`, expected internally tagged enum Request"},
      // No tag.
      {R"({"id":"x"})", "missing field `type`"},
      {"{}", "missing field `type`"},
      {"[]", "missing field `type`"},
      // A tag that is no string.
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {"[[]]", "invalid type: sequence, expected variant identifier"},
      {R"([{"type":"status"}])", "invalid type: map, expected variant identifier"},
      // A tag that names no type.
      {R"({"type":"Get","id":"x"})", unknown_variant},
      {R"(["Get","x"])", unknown_variant},
      {R"({"type":""})", "unknown variant ``, expected one of " + std::string(kAllTypes)},
      // Object form: undeclared key, one, two and more declared fields.
      {R"({"type":"get","id":"x","foo":1})", "unknown field `foo`, expected `id`"},
      {R"({"type":"unlock","zz":1})", "unknown field `zz`, expected `credential` or `recovery`"},
      {R"({"type":"list","Query":""})",
       "unknown field `Query`, expected one of `query`, `filter`, `date`, `offset`"},
      {R"({"type":"createLinkedTask","x":1})",
       "unknown field `x`, expected one of `entry`, `fragment`, `operation`"},
      // Object form: missing and repeated keys.
      {R"({"type":"get"})", "missing field `id`"},
      {R"({"type":"get","id":"a","id":"b"})", "duplicate field `id`"},
      {R"({"type":"get","type":"get","id":"a"})", "duplicate field `type`"},
      // Array form: too few elements.
      {R"(["get"])", "invalid length 0, expected struct variant Request::Get with 1 element"},
      {R"(["unlock","x"])",
       "invalid length 1, expected struct variant Request::Unlock with 2 elements"},
      {R"(["list","","",""])",
       "invalid length 3, expected struct variant Request::List with 4 elements"},
      // Array form: too many elements.
      {R"(["status",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["get","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["unlock","x",true,null])", "invalid length 3, expected 2 elements in sequence"},
      // A text field.
      {R"({"type":"get","id":5})", "invalid type: integer `5`, expected a string"},
      {R"(["get",null])", "invalid type: null, expected a string"},
      {R"({"type":"plannerCards","view":"v","after":false})",
       "invalid type: boolean `false`, expected a string"},
      {R"(["openLink",{"url":"x"}])", "invalid type: map, expected a string"},
      // A boolean field.
      {R"({"type":"toggle","id":"a","field":"favorite","value":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"(["unlock","x",1])", "invalid type: integer `1`, expected a boolean"},
      // A list of texts.
      {R"({"type":"plannerTaskStates","ids":"a"})",
       R"(invalid type: string "a", expected a sequence)"},
      {R"(["plannerTaskStates",["a",1]])", "invalid type: integer `1`, expected a string"},
      // Integer fields: wrong type and out of range.
      {R"({"type":"list","query":"","filter":"all","date":"","offset":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"(["list","","all","","4"])", R"(invalid type: string "4", expected u32)"},
      {R"(["list","","all","",4294967296])", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"list","query":"","filter":"all","date":"","offset":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"(["undoLinkedTask",{"id":"a","date":"d","title":"t","document":null,"revision":0},"f",1e3])",
       "invalid type: floating point `1000.0`, expected i64"},
      {R"({"type":"undoLinkedTask","revision":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"type":"undoLinkedTask","revision":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      // A nested record refused as a whole.
      {R"({"type":"save","entry":5})", "invalid type: integer `5`, expected struct SaveEntry"},
      {R"(["setAppearance","dark"])",
       R"(invalid type: string "dark", expected struct Preferences)"},
  };
  // The integer rows separate a wrong type from a value out of range. 4294967296 is 2^32, one past
  // the largest u32, and 9223372036854775808 is 2^63, one past the largest i64; both are still
  // integers and give "invalid value". 18446744073709551616 is 2^64, too large for 64 bits, so it
  // arrives as a floating point number and gives "invalid type", just as 1e3 does.
  for (const MessageCase& c : cases) EXPECT_EQ(message(c.json), c.message) << c.json;
}

// The first failure in visiting order wins.
TEST(DecodeRequest, FirstFailureInVisitingOrder) {
  // Several texts carry two faults, and the row fixes which one is named. With "value":1 and
  // "id":2 both are of the wrong type, and `id` is reported because it sorts first. With
  // "recovery":"no" the credential is missing as well, but missing fields are looked for after the
  // keys that are present. In ["get",5,6] the bad element is met before the surplus one is
  // counted.
  const MessageCase cases[] = {
      // Keys in ascending byte order, wherever they stand in the text.
      {R"({"type":"get","b":1,"a":2})", "unknown field `a`, expected `id`"},
      {R"({"b":1,"a":2,"type":"get"})", "unknown field `a`, expected `id`"},
      {R"({"type":"get","id":1,"Z":2})", "unknown field `Z`, expected `id`"},  // 'Z' < 'i'
      {R"({"type":"toggle","value":1,"id":2})", "invalid type: integer `2`, expected a string"},
      // Keys before missing fields; missing fields in declaration order.
      {R"({"type":"unlock","zz":1})", "unknown field `zz`, expected `credential` or `recovery`"},
      {R"({"type":"unlock","recovery":"no"})", R"(invalid type: string "no", expected a boolean)"},
      {R"({"type":"toggle","value":true})", "missing field `id`"},
      {R"({"type":"toggle","id":"a","value":true})", "missing field `field`"},
      // The tag before any field, even when a field sorts before it.
      {R"({"type":"nope","id":5})",
       "unknown variant `nope`, expected one of " + std::string(kAllTypes)},
      {R"({"a":5,"type":7})", "invalid type: integer `7`, expected variant identifier"},
      // Array form: elements in order, then the count.
      {R"(["get",5,6])", "invalid type: integer `5`, expected a string"},
      {R"(["toggle","a",1,true,"x"])", "invalid type: integer `1`, expected a string"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message(c.json), c.message) << c.json;
}

// The texts may contain the placeholders ENTRY and DRAFT and must go through expand() before
// parsing. The two forms of a row need not carry the same values, since the test compares just the
// index and the type name.
struct VariantCase {
  std::string_view type;
  std::string_view object;
  std::string_view array;
};

// FieldsArriveInTheirMembers reads these values back one by one, so a change here has to be made
// there too.
constexpr std::string_view kEntry =
    R"({"id":"e","date":"2024-01-31","title":"T","document":{"type":"doc"},"revision":3})";
// ListedEdgeCases expects the id "t" from this draft.
constexpr std::string_view kDraft = R"({"id":"t","title":"T","document":null,"revision":0})";

// Object and array form of every type, in the order of the Request variant.
const VariantCase kVariantCases[] = {
    {"beginPdfExport", R"({"type":"beginPdfExport","name":"n"})", R"(["beginPdfExport","n"])"},
    {"printPdfExport", R"({"type":"printPdfExport","operation":"o"})", R"(["printPdfExport","o"])"},
    {"cancelPdfExport", R"({"type":"cancelPdfExport","operation":"o"})",
     R"(["cancelPdfExport","o"])"},
    {"appearance", R"({"type":"appearance"})", R"(["appearance"])"},
    {"setAppearance", R"({"type":"setAppearance","value":{"theme":"light"}})",
     R"(["setAppearance",["light"]])"},
    {"appearanceReady", R"({"type":"appearanceReady"})", R"(["appearanceReady"])"},
    {"taskHistory", R"({"type":"taskHistory","query":{"assignee":{"mode":"all"},"kinds":[]}})",
     R"(["taskHistory",[null,null,null,["all"],[],null]])"},
    {"taskLinks", R"({"type":"taskLinks"})", R"(["taskLinks"])"},
    {"createLinkedTask",
     R"({"type":"createLinkedTask","entry":ENTRY,"fragment":"f","operation":"o"})",
     R"(["createLinkedTask",ENTRY,"f","o"])"},
    {"undoLinkedTask", R"({"type":"undoLinkedTask","entry":ENTRY,"fragment":"f","revision":2})",
     R"(["undoLinkedTask",ENTRY,"f",2])"},
    {"assignees", R"({"type":"assignees"})", R"(["assignees"])"},
    {"assigneeChange",
     R"({"type":"assigneeChange","change":{"action":"create","id":"a","name":"n"}})",
     R"(["assigneeChange",["create","a","n"]])"},
    {"plannerOverview", R"({"type":"plannerOverview"})", R"(["plannerOverview"])"},
    {"plannerCards", R"({"type":"plannerCards","view":"active","after":"x"})",
     R"(["plannerCards","active",null])"},
    {"getPlannerTask", R"({"type":"getPlannerTask","id":"t"})", R"(["getPlannerTask","t"])"},
    {"getPlannerDraft", R"({"type":"getPlannerDraft"})", R"(["getPlannerDraft"])"},
    {"plannerTaskStates", R"({"type":"plannerTaskStates","ids":["a","b"]})",
     R"(["plannerTaskStates",[]])"},
    {"queryPlannerTasks", R"({"type":"queryPlannerTasks","query":{}})",
     R"(["queryPlannerTasks",[]])"},
    {"savePlannerDraft", R"({"type":"savePlannerDraft","draft":DRAFT})",
     R"(["savePlannerDraft",null])"},
    {"plannerChange", R"({"type":"plannerChange","change":{"action":"draft"}})",
     R"(["plannerChange",["move","t",3,null,null]])"},
    {"status", R"({"type":"status"})", R"(["status"])"},
    {"create", R"({"type":"create","password":"p"})", R"(["create","p"])"},
    {"unlock", R"({"type":"unlock","credential":"c","recovery":false})", R"(["unlock","c",true])"},
    {"confirmRecovery", R"({"type":"confirmRecovery","key":"k"})", R"(["confirmRecovery","k"])"},
    {"pendingRecovery", R"({"type":"pendingRecovery"})", R"(["pendingRecovery"])"},
    {"lock", R"({"type":"lock","automatic":true})", R"(["lock"])"},
    {"touch", R"({"type":"touch"})", R"(["touch"])"},
    {"list", R"({"type":"list","query":"q","filter":"all","date":"","offset":0})",
     R"(["list","q","all","2024-01-31",20])"},
    {"get", R"({"type":"get","id":"e"})", R"(["get","e"])"},
    {"save", R"({"type":"save","entry":ENTRY})", R"(["save",["e","2024-01-31","T",null,0]])"},
    {"toggle", R"({"type":"toggle","id":"e","field":"favorite","value":true})",
     R"(["toggle","e","deleted",false])"},
    {"settings", R"({"type":"settings"})", R"(["settings"])"},
    {"setSettings", R"({"type":"setSettings","value":{"opaque":false}})",
     R"(["setSettings",null])"},
    {"changePassword", R"({"type":"changePassword","password":"p"})", R"(["changePassword","p"])"},
    {"addAttachment", R"({"type":"addAttachment"})", R"(["addAttachment"])"},
    {"clipboardImageFiles", R"({"type":"clipboardImageFiles"})", R"(["clipboardImageFiles"])"},
    {"addPastedImage", R"({"type":"addPastedImage","data":"iVBO"})", R"(["addPastedImage",""])"},
    {"readAttachment", R"({"type":"readAttachment","id":"a"})", R"(["readAttachment","a"])"},
    {"saveAttachment", R"({"type":"saveAttachment","id":"a"})", R"(["saveAttachment","a"])"},
    {"backup", R"({"type":"backup"})", R"(["backup"])"},
    {"dailyBackup", R"({"type":"dailyBackup"})", R"(["dailyBackup"])"},
    {"restore", R"({"type":"restore","credential":"c","recovery":true})",
     R"(["restore","c",false])"},
    {"export", R"({"type":"export","id":"e"})", R"(["export","e"])"},
    {"close", R"({"type":"close"})", R"(["close"])"},
    {"openLink", R"({"type":"openLink","url":"https://example.org"})",
     R"(["openLink","mailto:a@b"])"},
};

// Replaces the placeholders by plain, case-sensitive text search, so the lower-case keys `entry`
// and `draft` are left alone.
std::string expand(std::string_view text) {
  std::string out(text);
  for (auto [name, value] : {std::pair{std::string_view("ENTRY"), kEntry},
                             std::pair{std::string_view("DRAFT"), kDraft}}) {
    // The search starts again from the beginning after a replacement, so an inserted text must not
    // contain its own placeholder, or the loop would not end.
    for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name)) {
      out.replace(at, name.size(), value);
    }
  }
  return out;
}

// Runs both forms of each row through the decoder and checks that they give the alternative at the
// row's own position. This is what catches two swapped rows in kVariants, which would still
// compile.
TEST(DecodeRequest, EveryTypeInBothForms) {
  // A type added to Request without a row in kVariantCases stops the test here, and the index
  // comparisons below rely on the two having the same length.
  ASSERT_EQ(std::size(kVariantCases), std::variant_size_v<Request>);
  for (std::size_t i = 0; i < std::size(kVariantCases); ++i) {
    const VariantCase& c = kVariantCases[i];
    for (std::string_view text : {c.object, c.array}) {
      // The decoded request must outlive the checks below, as it owns the texts they look at.
      Result<Request> decoded = decode(expand(text));
      ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
      EXPECT_EQ(decoded->index(), i) << text;
      EXPECT_EQ(request_type_name(*decoded), c.type);
    }
  }
}

// The bytes of a decoded request's secret field, if it has one (a pasted
// picture's whole buffer).
std::optional<std::string_view> secret_of(Request& request) {
  // The branches are chosen at compile time by asking whether the alternative has a member of that
  // name. The return type is spelled out because some branches give a view and one gives nullopt,
  // while std::visit needs a single type. The view points into `request`, so it stays useful after
  // an in-place wipe but not after the request is moved or destroyed.
  return std::visit(
      [](auto& r) -> std::optional<std::string_view> {
        if constexpr (requires { r.password.view(); }) {
          return r.password.view();
        } else if constexpr (requires { r.credential.view(); }) {
          return r.credential.view();
        } else if constexpr (requires { r.key.view(); }) {
          return r.key.view();
        } else if constexpr (requires { r.data.capacity(); }) {
          // Takes the capacity and not the size, so that bytes left behind the end of the text are
          // checked too.
          return std::string_view(r.data.data(), r.data.capacity());
        } else {
          // A secret field under a new member name would end up here, and the traits test would
          // then fail because its row has a wipe function and no secret is found.
          return std::nullopt;
        }
      },
      request);
}

// Every type's row: the desktop lane holds exactly the work that may wait on
// the user or the UI thread (the early and desktop gates, a file dialog), so
// that a dialog never ties up a main worker; a request with a secret field
// wipes it; the requests served broken or refused while locking are those
// the router's gates name.
TEST(RequestTraits, EveryTypeHasARowThatAgreesWithItsWork) {
  for (std::size_t i = 0; i < std::size(kVariantCases); ++i) {
    const VariantCase& c = kVariantCases[i];
    SCOPED_TRACE(c.type);
    // Looked up by position; the check further down confirms that the lookup by request finds the
    // same row.
    const Traits& traits = request_traits(i);
    const bool waits =
        traits.gate == Gate::early || traits.gate == Gate::desktop || traits.dialog != Dialog::none;
    // The comparison works in both directions: a waiting request on the main lane fails, and so
    // does a desktop request that waits for nothing.
    EXPECT_EQ(traits.lane == Lane::desktop, waits);
    // This holds one way only: `status`, for one, has the no_vault gate without being served
    // broken.
    if (traits.served_broken) {
      EXPECT_EQ(traits.gate, Gate::no_vault);
    }

    // The object form is used because its secrets are non-empty; the array form of addPastedImage
    // carries an empty text.
    Result<Request> decoded = decode(expand(c.object));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // Compares addresses, so both overloads must return the very same table row and not an equal
    // copy.
    EXPECT_EQ(&request_traits(*decoded), &traits);
    const std::optional<std::string_view> secret = secret_of(*decoded);
    // A wipe function without a secret field fails as much as a secret field without a wipe
    // function.
    EXPECT_EQ(traits.wipe_secrets != nullptr, secret.has_value());
    if (!secret) continue;
    // With an empty view the loop over its bytes would pass without having looked at anything.
    ASSERT_FALSE(secret->empty());
    // The view was taken before this call, so the loop below sees the old buffer and passes only
    // if the zeros were written in place.
    wipe_secrets(*decoded);
    for (char byte : *secret) ASSERT_EQ(byte, 0);
  }
}

TEST(DecodeRequest, FieldsArriveInTheirMembers) {
  // 4294967295 is 2^32 - 1, the largest u32, and must arrive without being cut or turned negative.
  Result<Request> list = decode(R"(["list","q","trash","2024-01-31",4294967295])");
  ASSERT_TRUE(list.ok());
  const auto& l = std::get<List>(*list);
  EXPECT_EQ(l.query, "q");
  EXPECT_EQ(l.filter, "trash");
  EXPECT_EQ(l.date, "2024-01-31");
  EXPECT_EQ(l.offset, 4294967295u);

  // The keys stand in neither declaration nor byte order, with the tag last, so values must be
  // matched by name. The outer revision is the smallest i64 and the one inside ENTRY is 3, so a
  // mix-up of the two would show.
  Result<Request> undo = decode(expand(
      R"({"fragment":"f","revision":-9223372036854775808,"entry":ENTRY,"type":"undoLinkedTask"})"));
  ASSERT_TRUE(undo.ok());
  const auto& u = std::get<UndoLinkedTask>(*undo);
  EXPECT_EQ(u.entry.id, "e");
  EXPECT_EQ(u.entry.date, "2024-01-31");
  EXPECT_EQ(u.entry.title, "T");
  EXPECT_EQ(u.entry.document, parse_json(R"({"type":"doc"})"));
  EXPECT_EQ(u.entry.revision, 3);
  EXPECT_EQ(u.fragment, "f");
  EXPECT_EQ(u.revision, INT64_MIN);

  // A password outside ASCII must come through with its UTF-8 bytes unchanged.
  Result<Request> unlock = decode(R"({"type":"unlock","recovery":true,"credential":"пароль"})");
  ASSERT_TRUE(unlock.ok());
  EXPECT_EQ(std::get<Unlock>(*unlock).credential.view(), "пароль");
  EXPECT_TRUE(std::get<Unlock>(*unlock).recovery);

  Result<Request> settings = decode(R"({"type":"setSettings","value":{"opaque":true,"x":[1,2]}})");
  ASSERT_TRUE(settings.ok());
  // The expected text lists the members in the opposite order, which must not matter for the
  // comparison.
  EXPECT_EQ(std::get<SetSettings>(*settings).value, parse_json(R"({"x":[1,2],"opaque":true})"));

  Result<Request> states = decode(R"({"type":"plannerTaskStates","ids":["a","b"]})");
  ASSERT_TRUE(states.ok());
  EXPECT_EQ(std::get<PlannerTaskStates>(*states).ids, (std::vector<std::string>{"a", "b"}));

  // Light is used because dark is the initializer of Preferences::theme; a field that was never
  // read would go unnoticed with dark.
  Result<Request> appearance = decode(R"({"type":"setAppearance","value":{"theme":"light"}})");
  ASSERT_TRUE(appearance.ok());
  EXPECT_EQ(std::get<SetAppearance>(*appearance).value.theme, Theme::light);
}

// A value taken as it is reads as a map: one member per key, the last value
// of a repeated key, so later checks see what the page would see.
TEST(DecodeRequest, AnyValueKeepsTheLastOfRepeatedKeys) {
  // The repeated key sits inside a value that is taken whole. A repeated field of the request
  // itself is refused with "duplicate field" instead.
  Result<Request> settings =
      decode(R"({"type":"setSettings","value":{"opaque":true,"lastEntry":null,"opaque":"x"}})");
  ASSERT_TRUE(settings.ok());
  // Comparing the written text also shows the position: `opaque` keeps its first place, ahead of
  // `lastEntry`, but holds its last value, "x".
  EXPECT_EQ(json::write(std::get<SetSettings>(*settings).value), R"({"opaque":"x","lastEntry":null})");
  // The repeated `src` lies several levels down, inside an array within the document, so the rule
  // has to reach nested objects as well.
  Result<Request> save = decode(R"({"type":"save","entry":{"id":"i","date":"d","title":"t","revision":0,)"
                                R"("document":{"type":"doc","content":[{"type":"image","attrs":)"
                                R"({"src":"","src":"https://x.example/a.png"}}]}}})");
  ASSERT_TRUE(save.ok());
  EXPECT_EQ(json::write(std::get<Save>(*save).entry.document),
            R"({"type":"doc","content":[{"type":"image","attrs":{"src":"https://x.example/a.png"}}]})");
}

// The edge cases the protocol lists, one by one.
TEST(DecodeRequest, ListedEdgeCases) {
  // A type without fields ignores extra keys of the object form.
  EXPECT_TRUE(std::holds_alternative<Status>(*decode(R"({"type":"status","extra":1})")));
  // "Type" is not taken for a second tag, and the repeated `extra` raises no duplicate error,
  // since ignored keys are not tracked.
  EXPECT_TRUE(std::holds_alternative<Status>(
      *decode(R"({"type":"status","Type":"x","extra":1,"extra":2})")));
  EXPECT_TRUE(std::holds_alternative<Status>(*decode(R"(["status"])")));
  // The array form is not as lenient: a single surplus element is refused.
  EXPECT_EQ(message(R"(["status",1])"), "invalid length 1, expected 0 elements in sequence");

  // lock: `automatic` defaults to false in both forms.
  for (std::string_view text : {R"({"type":"lock"})", R"(["lock"])", R"(["lock",false])"}) {
    // The third text spells the default out, which shows that leaving the element off and writing
    // false lead to the same request.
    Result<Request> lock = decode(text);
    ASSERT_TRUE(lock.ok()) << text;
    EXPECT_FALSE(std::get<Lock>(*lock).automatic) << text;
  }
  // The opposite value, without which a decoder that ignored the element would pass the loop
  // above.
  EXPECT_TRUE(std::get<Lock>(*decode(R"(["lock",true])")).automatic);
  // A null is a value of the wrong type, not an absent key, so the default does not step in.
  EXPECT_EQ(message(R"({"type":"lock","automatic":null})"),
            "invalid type: null, expected a boolean");
  // The optional element lowers the minimum length but not the maximum, which stays at one.
  EXPECT_EQ(message(R"(["lock",true,true])"), "invalid length 2, expected 1 element in sequence");

  // "status" and null as the whole request.
  EXPECT_EQ(message(R"("status")"),
            R"(invalid type: string "status", expected internally tagged enum Request)");
  EXPECT_EQ(message("null"), "invalid type: null, expected internally tagged enum Request");

  // unlock's flag has no default.
  EXPECT_EQ(message(R"({"type":"unlock","credential":"x"})"), "missing field `recovery`");

  // offset: the u32 range.
  EXPECT_TRUE(
      decode(R"({"type":"list","query":"","filter":"all","date":"","offset":4294967295})").ok());
  // One past the accepted value above: still an integer, so the message speaks of the value and
  // not of the type.
  EXPECT_EQ(message(R"({"type":"list","query":"","filter":"all","date":"","offset":4294967296})"),
            "invalid value: integer `4294967296`, expected u32");

  // plannerCards: `after` may be left out of the object form only.
  Result<Request> cards = decode(R"({"type":"plannerCards","view":"active"})");
  // Stops here on failure, because std::get below would work on a result that holds no request.
  ASSERT_TRUE(cards.ok());
  EXPECT_EQ(std::get<PlannerCards>(*cards).view, "active");
  EXPECT_FALSE(std::get<PlannerCards>(*cards).after.has_value());
  EXPECT_EQ(
      std::get<PlannerCards>(*decode(R"({"type":"plannerCards","view":"v","after":"x"})")).after,
      "x");
  // The count covers `view` alone, as the type text is left out, and the message asks for both
  // elements although the object form can do without the second.
  EXPECT_EQ(message(R"(["plannerCards","active"])"),
            "invalid length 1, expected struct variant Request::PlannerCards with 2 elements");
  // Both fields are absent here, but just the required one is reported.
  EXPECT_EQ(message(R"({"type":"plannerCards"})"), "missing field `view`");

  // savePlannerDraft: absent and null both clear; the array needs its element.
  for (std::string_view text :
       {R"({"type":"savePlannerDraft"})", R"({"type":"savePlannerDraft","draft":null})",
        R"(["savePlannerDraft",null])"}) {
    Result<Request> save = decode(text);
    ASSERT_TRUE(save.ok()) << text;
    EXPECT_FALSE(std::get<SavePlannerDraft>(*save).draft.has_value());
  }
  // Leaving out the element is not the same as leaving out the key: an array has to say null to
  // clear the draft.
  EXPECT_EQ(message(R"(["savePlannerDraft"])"),
            "invalid length 0, expected struct variant Request::SavePlannerDraft with 1 element");
  // The counterpart to the clearing forms: a draft that is given must fill the optional.
  Result<Request> with_draft = decode(expand(R"({"type":"savePlannerDraft","draft":DRAFT})"));
  ASSERT_TRUE(with_draft.ok());
  ASSERT_TRUE(std::get<SavePlannerDraft>(*with_draft).draft.has_value());
  EXPECT_EQ(std::get<SavePlannerDraft>(*with_draft).draft->id, "t");

  // setSettings takes any value, null included, but needs the key.
  Result<Request> null_settings = decode(R"({"type":"setSettings","value":null})");
  // Here null is itself the setting's value and is stored as such, whereas an absent key is an
  // error; savePlannerDraft above treats the two alike.
  ASSERT_TRUE(null_settings.ok());
  EXPECT_TRUE(std::get<SetSettings>(*null_settings).value.is_null());
  EXPECT_EQ(message(R"({"type":"setSettings"})"), "missing field `value`");

  // An empty list of ids; a list refused at its second element.
  EXPECT_TRUE(
      std::get<PlannerTaskStates>(*decode(R"({"type":"plannerTaskStates","ids":[]})")).ids.empty());
  // The first element is valid, so the elements are checked one by one; the message does not say
  // which of them was at fault.
  EXPECT_EQ(message(R"({"type":"plannerTaskStates","ids":["a",1]})"),
            "invalid type: integer `1`, expected a string");

  // The tag matches exactly: "Type" is an ordinary key.
  EXPECT_EQ(message(R"({"Type":"status"})"), "missing field `type`");
}

TEST(DecodeRequest, NestedRecordMessagesStopTheRequest) {
  // The message of a nested decoder reaches the caller as it is, with no path or outer field name
  // added. Lengths follow the nested record's own form: the Change array has a tag that is not
  // counted, so ["archive","a",1] has length 2, while the SaveEntry array has none and its four
  // elements count as 4.
  const MessageCase cases[] = {
      {R"({"type":"save","entry":{"id":"e","date":"d","title":"t","document":null}})",
       "missing field `revision`"},
      {R"({"type":"save","entry":["e","d","t",null]})",
       "invalid length 4, expected struct SaveEntry with 5 elements"},
      {R"({"type":"plannerChange","change":null})",
       "invalid type: null, expected internally tagged enum Change"},
      {R"({"type":"assigneeChange","change":["archive","a",1]})",
       "invalid length 2, expected struct variant Change::Archive with 3 elements"},
      {R"({"type":"taskHistory","query":{"kinds":[]}})", "missing field `assignee`"},
      {R"({"type":"queryPlannerTasks","query":{"type":"x"}})",
       "unknown field `type`, expected one of `view`, `from`, `to`, `includeUndated`, "
       "`assigneeId`, "
       "`stageId`, `search`, `after`"},
      {R"({"type":"queryPlannerTasks"})", "missing field `query`"},
      {R"({"type":"setAppearance","value":{"theme":"Light"}})",
       "unknown variant `Light`, expected `dark` or `light`"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message(c.json), c.message) << c.json;
}

// Credentials move into SecretStrings; the text they came from is zeroed,
// and so is every other text left in the request value.
TEST(DecodeRequest, CredentialLeavesNoCopyBehind) {
  // These are the five request types whose secret is held in a SecretString.
  for (std::string_view type :
       {"create", "changePassword", "confirmRecovery", "unlock", "restore"}) {
    // A short text could be stored inside the std::string object itself; this one is long enough
    // for a heap buffer, whose address can be followed across the decoding.
    const std::string secret = "correct horse battery staple, long enough to live on the heap";
    json::Value request(json::Object{});
    request.add("type", std::string(type));
    // The field that holds the secret has a different name depending on the type, and a wrong one
    // would be refused as an unknown field.
    const std::string key = type == "confirmRecovery"                      ? "key"
                            : type == "create" || type == "changePassword" ? "password"
                                                                           : "credential";
    request.add(key, secret);
    // These two types require the flag as well, and without it the request would be refused.
    if (type == "unlock" || type == "restore") request.add("recovery", false);
    // Taken after the last `add`, since adding a member may move the ones already stored and leave
    // the reference dangling.
    std::string& source = request.find(key)->as_string();
    const char* buffer = source.data();
    const std::size_t capacity = source.capacity();

    // std::move is just a cast here, and decode_request takes a reference, so `request` stays
    // alive and `source` can still be inspected afterwards.
    Result<Request> decoded = decode_request(std::move(request));
    ASSERT_TRUE(decoded.ok()) << type;
    std::string_view taken = std::visit(
        [](const auto& r) -> std::string_view {
          if constexpr (requires { r.password; })
            return r.password.view();
          else if constexpr (requires { r.credential; })
            return r.credential.view();
          else if constexpr (requires { r.key; })
            return r.key.view();
          else
            return {};
        },
        *decoded);
    // Shows that the secret did arrive, so the zeros checked below are not the result of a
    // credential that was lost. An alternative without a known secret member gives an empty view
    // and fails here.
    EXPECT_EQ(taken, secret) << type;
    // The decoder consumed the value in place: its text is still allocated, all zeros.
    ASSERT_EQ(source.data(), buffer);
    // Reading through `buffer` is valid because the assertion above showed that the string still
    // owns it. The loop runs to the capacity, past the end of the text.
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << type << " byte " << i;
  }
}

TEST(DecodeRequest, RefusedRequestLeavesNoCredentialBehind) {
  // Refused after the credential was read, and before it.
  for (
      std::string_view text :
      {R"({"type":"unlock","credential":"a secret that is long enough for the heap","recovery":1})",
       R"({"type":"unlock","credential":"a secret that is long enough for the heap","a":1})"}) {
    // Keys are visited in byte order. In the first text `credential` is read and then `recovery`
    // fails on the integer 1; in the second the undeclared `a` sorts before `credential` and ends
    // the decoding before the secret is reached.
    json::Value request = parse_json(text);
    std::string& source = request.find("credential")->as_string();
    const char* buffer = source.data();
    const std::size_t capacity = source.capacity();
    // The message does not matter here, just that the request is refused.
    EXPECT_FALSE(decode_request(std::move(request)).ok());
    ASSERT_EQ(source.data(), buffer);
    // For the second text no field reader has touched the credential, so the zeros must come from
    // the wipe that decode_request makes after a failure.
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << text;
  }
}

TEST(DispatchRejection, PrefixesTheDecoderMessage) {
  EXPECT_EQ(dispatch_rejection("missing field `type`"),
            "invalid args `request` for command `dispatch`: missing field `type`");
  // Joins the two steps as a caller would: a real decoder message goes in and comes out behind the
  // prefix unchanged.
  EXPECT_EQ(dispatch_rejection(message(R"({"type":"get","id":"x","foo":1})")),
            "invalid args `request` for command `dispatch`: unknown field `foo`, expected `id`");
}

}  // namespace
}  // namespace odl::protocol
