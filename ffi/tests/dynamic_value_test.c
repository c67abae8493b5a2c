/* Dynamic values through the C API: kinds, conversions, texts, collections and hand-overs. */
#include <math.h>
#include <string.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Returns a value the caller owns: it has to be destroyed, or handed to a union, a push or a map
   insert. The pointer starts as NULL so that a create which wrote nothing does not give back an
   indeterminate pointer. */
static ZorvaneDynamicValue* i32(int32_t v) {
  ZorvaneDynamicValue* value = NULL;
  CHECK_INT(zorvane_dynamic_value_i32(v, &value), ZorvaneOk);
  return value;
}

static ZorvaneDynamicValue* text(const char* v) {
  ZorvaneDynamicValue* value = NULL;
  CHECK_INT(zorvane_dynamic_value_string(v, &value), ZorvaneOk);
  return value;
}

/* The display form of a value, which the check then destroys. */
static const char* shown(ZorvaneDynamicValue* value) {
  /* The buffer is shared between calls, so a returned text lasts until the next call: compare one
     result before asking for another. */
  static char buf[256];
  size_t length = 0;
  /* Emptied first, so that a call which writes nothing is not mistaken for the previous text. */
  buf[0] = '\0';
  CHECK_INT(zorvane_dynamic_value_to_string(value, buf, sizeof buf, &length), ZorvaneOk);
  /* The reported length leaves out the NUL: "RED(2)" counts as 6. */
  CHECK_INT(length, strlen(buf));
  zorvane_dynamic_value_destroy(value);
  return buf;
}

/* Conversion goes by kind, not by whether the number at hand would fit. A signed integer reads as
   a wider signed one and f32 reads as f64, while a change of signedness or a narrower type is
   refused. */
static void conversions_only_widen(void) {
  ZorvaneDynamicValue* value = NULL;
  int64_t i64 = 0;
  uint8_t u8 = 0;
  float f32 = 0;
  double f64 = 0;
  /* Plants a known last error. The wrong-kind refusals below must not replace it, which is checked
     once the numeric cases are done. */
  store_profile_error("kept");
  CHECK_INT(zorvane_dynamic_value_i8(-5, &value), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_as_i64(value, &i64), ZorvaneOk);
  CHECK_INT(i64, -5);
  CHECK_INT(zorvane_dynamic_value_as_u8(value, &u8), ZorvaneWrongValueKind);
  zorvane_dynamic_value_destroy(value);
  CHECK_INT(zorvane_dynamic_value_u8(7, &value), ZorvaneOk);
  /* 7 would fit an int64_t, yet the unsigned kind is refused. */
  CHECK_INT(zorvane_dynamic_value_as_i64(value, &i64), ZorvaneWrongValueKind);
  zorvane_dynamic_value_destroy(value);
  CHECK_INT(zorvane_dynamic_value_byte(9, &value), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_as_u8(value, &u8), ZorvaneOk);
  CHECK_INT(u8, 9);
  zorvane_dynamic_value_destroy(value);
  CHECK_INT(zorvane_dynamic_value_f64(0.5, &value), ZorvaneOk);
  /* 0.5 is exact in a float, so it is the kind that is refused here and not a loss of precision. */
  CHECK_INT(zorvane_dynamic_value_as_f32(value, &f32), ZorvaneWrongValueKind);
  zorvane_dynamic_value_destroy(value);
  CHECK_INT(zorvane_dynamic_value_f32(0.5f, &value), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_as_f64(value, &f64), ZorvaneOk);
  /* Exact comparison is sound because 0.5 is a power of two and widening keeps it unchanged. */
  CHECK(f64 == 0.5);
  zorvane_dynamic_value_destroy(value);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");

  /* char8 takes its byte unsigned and gives it back; it prints as UTF-8. */
  char c = 0;
  CHECK_INT(zorvane_dynamic_value_char8((char)0xE9, &value), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_as_char8(value, &c), ZorvaneOk);
  /* Where char is signed, this byte reads as -23, so the comparison goes through unsigned char. As
     text it is U+00E9, which takes the two bytes C3 A9 in UTF-8. */
  CHECK_INT((unsigned char)c, 0xE9);
  CHECK_TEXT(shown(value), "'\xc3\xa9'");

  int32_t kind = -1;
  CHECK_INT(zorvane_dynamic_value_wstring("w", &value), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_kind(value, &kind), ZorvaneOk);
  CHECK_INT(kind, 14);
  zorvane_dynamic_value_destroy(value);
  CHECK_INT(zorvane_dynamic_value_kind(NULL, &kind), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: value");
  /* The byte FF never occurs in UTF-8. At this point value still holds the pointer destroyed
     above, so it must not be destroyed again after the refusal. */
  CHECK_INT(zorvane_dynamic_value_string("\xff", &value), ZorvaneBadParameter);
  zorvane_dynamic_value_destroy(NULL);
}

static void display_forms(void) {
  /* Whole numbers print without a fraction, 1e20 prints without an exponent, and negative zero
     keeps its sign. */
  static const struct {
    double value;
    const char* text;
  } kFloats[] = {{1.0, "1"},         {0.5, "0.5"}, {1e20, "100000000000000000000"},
                 {-0.0, "-0"},       {NAN, "NaN"}, {INFINITY, "inf"},
                 {-INFINITY, "-inf"}};
  for (size_t i = 0; i < sizeof kFloats / sizeof kFloats[0]; ++i) {
    check_row(kFloats[i].text);
    ZorvaneDynamicValue* value = NULL;
    CHECK_INT(zorvane_dynamic_value_f64(kFloats[i].value, &value), ZorvaneOk);
    CHECK_TEXT(shown(value), kFloats[i].text);
  }
  check_row(NULL);
  ZorvaneDynamicValue* value = NULL;
  CHECK_INT(zorvane_dynamic_value_byte(10, &value), ZorvaneOk);
  CHECK_TEXT(shown(value), "0x0a");
  CHECK_INT(zorvane_dynamic_value_bitmask(255, &value), ZorvaneOk);
  CHECK_TEXT(shown(value), "bitmask(0xff)");
  CHECK_INT(zorvane_dynamic_value_enum("RED", 2, &value), ZorvaneOk);
  CHECK_TEXT(shown(value), "RED(2)");
  /* Both temporaries pass to the union, so nothing here destroys them. C does not fix which
     argument is built first, but neither depends on the other. */
  CHECK_INT(zorvane_dynamic_value_union(i32(1), text("abc"), &value), ZorvaneOk);
  CHECK_TEXT(shown(value), "union(1 => \"abc\")");
  CHECK_INT(zorvane_dynamic_value_sequence(&value), ZorvaneOk);
  /* Each pushed element now belongs to the sequence. The display form gives the count of 5, not
     the contents. */
  for (int i = 0; i < 5; ++i) CHECK_INT(zorvane_dynamic_value_push(value, i32(i)), ZorvaneOk);
  CHECK_TEXT(shown(value), "[5 items]");

  /* Text out: the length first, 101 without a byte written when the NUL does not fit. */
  char buf[8];
  size_t length = 0;
  /* The filler shows whether a refused call touched the buffer. */
  memset(buf, '#', sizeof buf);
  value = text("abc");
  /* "abc" needs 4 bytes with its NUL, so 3 are refused and 4 accepted. The length is reported
     either way, which lets a caller allocate length + 1 and ask again. */
  CHECK_INT(zorvane_dynamic_value_as_string(value, buf, 3, &length), ZorvaneBufferTooSmall);
  CHECK_INT(length, 3);
  CHECK_INT(buf[0], '#');
  CHECK_INT(zorvane_dynamic_value_as_string(value, buf, 4, &length), ZorvaneOk);
  CHECK_TEXT(buf, "abc");
  zorvane_dynamic_value_destroy(value);
  int32_t literal = 0;
  CHECK_INT(zorvane_dynamic_value_enum("RED", 100, &value), ZorvaneOk);
  /* The literal is written although the call fails over the missing buffer: 100 replaces the 0 set
     above. */
  CHECK_INT(zorvane_dynamic_value_as_enum(value, NULL, 0, &length, &literal), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: buf");
  CHECK_INT(literal, 100);
  zorvane_dynamic_value_destroy(value);
}

/* Follows the ownership rule: a call that succeeds takes the values it is given, and a refused one
   leaves them with the caller. The same element is offered again after each refusal to show that
   it survived. */
static void collections_and_hand_overs(void) {
  ZorvaneDynamicValue* map = NULL;
  ZorvaneDynamicValue* element = i32(1);
  /* Starts at 9 so that the 0 checked below must have been written by the call. */
  size_t length = 9;
  CHECK_INT(zorvane_dynamic_value_map(&map), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_len(map, &length), ZorvaneOk);
  CHECK_INT(length, 0);
  /* A push onto a map is refused and the element stays the caller's. */
  CHECK_INT(zorvane_dynamic_value_push(map, element), ZorvaneWrongValueKind);
  int32_t read = 0;
  CHECK_INT(zorvane_dynamic_value_as_i32(element, &read), ZorvaneOk);
  /* Aliasing is refused before anything is taken. */
  CHECK_INT(zorvane_dynamic_value_map_insert(map, element, element), ZorvaneBadParameter);
  /* A map used as its own key would contain itself. The next call names map as its output, so that
     refusal must also leave the pointer alone, as the map is still needed. */
  CHECK_INT(zorvane_dynamic_value_map_insert(map, map, element), ZorvaneBadParameter);
  CHECK_INT(zorvane_dynamic_value_union(element, element, &map), ZorvaneBadParameter);
  CHECK_INT(zorvane_dynamic_value_as_i32(element, &read), ZorvaneOk);
  /* This insert succeeds, so from here on element belongs to the map and must not be used or
     destroyed. */
  CHECK_INT(zorvane_dynamic_value_map_insert(map, element, text("a")), ZorvaneOk);
  /* Equal keys are not merged: a second key 1 adds a second entry, and the length becomes 2. */
  CHECK_INT(zorvane_dynamic_value_map_insert(map, i32(1), text("b")), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_len(map, &length), ZorvaneOk);
  CHECK_INT(length, 2);
  ZorvaneDynamicValue* part = NULL;
  /* Entries are read by position, so index 1 is the second insert, "b". The part is a copy that
     shown destroys without disturbing the map. */
  CHECK_INT(zorvane_dynamic_value_map_value(map, 1, &part), ZorvaneOk);
  CHECK_TEXT(shown(part), "\"b\"");
  /* Index 2 is one past the last entry, hence not found; asking a map for an element is a wrong
     kind, whatever the index. */
  CHECK_INT(zorvane_dynamic_value_map_key(map, 2, &part), ZorvaneNotFound);
  CHECK_INT(zorvane_dynamic_value_element(map, 0, &part), ZorvaneWrongValueKind);
  CHECK_TEXT(shown(map), "{2 entries}");

  ZorvaneDynamicValue* list = NULL;
  CHECK_INT(zorvane_dynamic_value_array(&list), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_element(list, 0, &part), ZorvaneNotFound);
  /* The refused self-push leaves the list usable, as the next push shows. */
  CHECK_INT(zorvane_dynamic_value_push(list, list), ZorvaneBadParameter);
  CHECK_INT(zorvane_dynamic_value_push(list, text("x")), ZorvaneOk);
  CHECK_INT(zorvane_dynamic_value_element(list, 0, &part), ZorvaneOk);
  /* The copy is the caller's own: destroying the list leaves it. */
  zorvane_dynamic_value_destroy(list);
  CHECK_TEXT(shown(part), "\"x\"");
}

/* Unions and collections nested far deeper than a call stack could walk: printed, copied and
 * freed. */
static void deep_trees_print_and_free(void) {
  ZorvaneDynamicValue* value = i32(0);
  for (int i = 0; i < 200000; ++i) {
    ZorvaneDynamicValue* next = NULL;
    /* The tree built so far moves into the new union, so value must be replaced by next at once.
       The outermost discriminator ends up as 199999. */
    CHECK_INT(zorvane_dynamic_value_union(i32(i), value, &next), ZorvaneOk);
    value = next;
  }
  char small[8];
  size_t length = 0;
  /* Eight bytes cannot hold the text, but the full length is still reported. */
  CHECK_INT(zorvane_dynamic_value_to_string(value, small, sizeof small, &length),
            ZorvaneBufferTooSmall);
  /* Each level adds at least 12 characters, "union(", a digit, " => " and ")", so 8 per level is a
     comfortable lower bound. */
  CHECK(length > 200000 * 8);
  ZorvaneDynamicValue* inner = NULL;
  /* Copies the whole tree below the outermost level. Destroying the original next shows that the
     copy shares nothing with it. */
  CHECK_INT(zorvane_dynamic_value_union_value(value, &inner), ZorvaneOk);
  zorvane_dynamic_value_destroy(value);
  ZorvaneDynamicValue* discriminator = NULL;
  CHECK_INT(zorvane_dynamic_value_union_discriminator(inner, &discriminator), ZorvaneOk);
  /* One level below 199999. This destroys the discriminator's copy, while inner remains to be
     destroyed. */
  CHECK_TEXT(shown(discriminator), "199998");
  zorvane_dynamic_value_destroy(inner);

  /* The same depth again through sequences: each new one takes the previous as its single element,
     which makes 200001 levels with the innermost, empty one. */
  CHECK_INT(zorvane_dynamic_value_sequence(&value), ZorvaneOk);
  for (int i = 0; i < 200000; ++i) {
    ZorvaneDynamicValue* outer = NULL;
    CHECK_INT(zorvane_dynamic_value_sequence(&outer), ZorvaneOk);
    CHECK_INT(zorvane_dynamic_value_push(outer, value), ZorvaneOk);
    value = outer;
  }
  ZorvaneDynamicValue* element = NULL;
  /* Another deep copy, independent of the outer sequence, so both are destroyed. */
  CHECK_INT(zorvane_dynamic_value_element(value, 0, &element), ZorvaneOk);
  zorvane_dynamic_value_destroy(value);
  zorvane_dynamic_value_destroy(element);
}

int main(void) {
  static const TestCase kCases[] = {
      {"conversions_only_widen", conversions_only_widen},
      {"display_forms", display_forms},
      {"collections_and_hand_overs", collections_and_hand_overs},
      {"deep_trees_print_and_free", deep_trees_print_and_free},
  };
  return RUN_CASES(kCases);
}
