// arm-reloc-property.cc -- the ARM relocation property table.

#include "arm-reloc-property.h"

#include <cstdio>
#include <cstring>

#include "varn.h"

namespace varn
{

// Turns the relocation rows of arm-reloc.def into objects that are looked up by relocation code.
// The table constructor includes that list through a macro, and each row carries its operation as
// an s-expression string. The row constructor takes size and alignment from the type, class and
// code, then parses the string into a temporary tree and peels it from the outermost operator
// inwards to set the flags. Lookups index the array by code and give null where the list has no
// row. The global pointer starts null, so a table must be assigned before anything looks up
// through it.
Arm_reloc_property_table* arm_reloc_property_table = NULL;

// ---- Parse trees.

Arm_reloc_property::Tree_node::~Tree_node()
{
  // A node owns its children, so deleting the root frees the whole tree. A leaf has no children
  // and the loop does nothing.
  for (size_t i = 0; i < this->children_.size(); ++i)
    delete this->children_[i];
}

// Only a leaf has a name, so callers test is_leaf() first.
const std::string&
Arm_reloc_property::Tree_node::name() const
{
  varn_assert(this->is_leaf_);
  return this->name_;
}

size_t
Arm_reloc_property::Tree_node::number_of_children() const
{
  varn_assert(!this->is_leaf_);
  return this->children_.size();
}

Arm_reloc_property::Tree_node*
Arm_reloc_property::Tree_node::child(size_t i) const
{
  varn_assert(!this->is_leaf_ && i < this->children_.size());
  return this->children_[i];
}

// Puts one space between tokens, the same form Parse_expression builds, so a subtree can be
// compared with fixed text.
std::string
Arm_reloc_property::Tree_node::s_expression() const
{
  if (this->is_leaf_)
    return this->name_;
  std::string s("(");
  for (size_t i = 0; i < this->children_.size(); ++i)
    s += " " + this->children_[i]->s_expression();
  return s + " )";
}

// Tokens are split at spaces, so a parenthesis must stand alone to be recognized. LIST holds
// finished nodes and STACK the list length at each open parenthesis.
Arm_reloc_property::Tree_node*
Arm_reloc_property::Tree_node::make_tree(const std::string& s)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= s.size())
    {
      size_t end = s.find(' ', start);
      if (end == std::string::npos)
	end = s.size();
      // Skips the empty pieces that repeated, leading or trailing spaces produce.
      if (end > start)
	pieces.push_back(s.substr(start, end - start));
      start = end + 1;
    }

  Tree_node_vector list;
  std::vector<size_t> stack;
  for (size_t i = 0; i < pieces.size(); ++i)
    {
      if (pieces[i] == "(")
	stack.push_back(list.size());
      else if (pieces[i] == ")")
	{
	  varn_assert(!stack.empty());
	  const size_t pos = stack.back();
	  stack.pop_back();
	  // The nodes added since the matching "(" become children of one new node. For "( - ( + S A )
	  // P )" the inner "(" records 1; its ")" takes +, S and A from positions 1 to 3, leaving "-"
	  // and the new node.
	  Tree_node_vector children(list.begin() + pos, list.end());
	  list.resize(pos);
	  list.push_back(new Tree_node(children));
	}
      else
	list.push_back(new Tree_node(pieces[i].c_str()));
    }
  // One tree must remain: an empty string or a second top-level term fails here.
  varn_assert(stack.empty() && list.size() == 1);
  return list[0];
}

// ---- One row.

Arm_reloc_property::Arm_reloc_property(
    unsigned int code, const char* name, Reloc_type rtype, bool is_deprecated,
    Reloc_class rclass, const std::string& operation, bool is_implemented,
    int group_index, bool checks_overflow)
  : code_(code), name_(name), reloc_type_(rtype), reloc_class_(rclass),
    group_index_(group_index), size_(0), align_(1),
    relative_address_base_(RAB_NONE), is_deprecated_(is_deprecated),
    is_implemented_(is_implemented), checks_overflow_(checks_overflow),
    uses_got_entry_(false), uses_got_origin_(false), uses_plt_entry_(false),
    uses_thumb_bit_(false), uses_symbol_base_(false), uses_addend_(false),
    uses_symbol_(false)
{
  // Rows that match no case below keep size 0 and alignment 1. A static row needs a class other
  // than RC_NONE.
  if (rtype == RT_STATIC)
    {
      switch (rclass)
	{
	case RC_DATA:
	  // Code 8 patches one byte, code 5 two, other data codes four. Alignment stays 1, so data may
	  // lie at any address.
	  this->size_ = code == 8 ? 1 : (code == 5 ? 2 : 4);
	  break;
	case RC_ARM:
	  this->size_ = 4;
	  this->align_ = 4;
	  break;
	case RC_THM16:
	  this->size_ = 2;
	  this->align_ = 2;
	  break;
	case RC_THM32:
	  this->size_ = 4;
	  this->align_ = 2;
	  break;
	case RC_MISC:
	  // R_ARM_V4BX patches a word.
	  if (code == 40)
	    {
	      this->size_ = 4;
	      this->align_ = 4;
	    }
	  break;
	default:
	  varn_unreachable();
	}
    }
  else if (rtype == RT_DYNAMIC && code != 20)
    {
      this->size_ = 4;
      this->align_ = 4;
    }

  if (operation == "NONE")
    return;

  // The steps below run in a fixed order: "-", "|", "+", then a function of S. With "( - ( | ( + S
  // A ) T ) P )" they record RAB_P, the Thumb bit and the addend, and end at the leaf S. An
  // operation nested in another order fails an assertion.
  Tree_node* root = Tree_node::make_tree(operation);
  const Tree_node* node = root;

  // A difference names its relative base.
  if (!node->is_leaf() && node->child(0)->is_leaf()
      && node->child(0)->name() == "-")
    {
      varn_assert(node->number_of_children() == 3);
      static const struct
      {
	const char* text;
	Relative_address_base base;
      } bases[] =
      {
	{ "( B S )", RAB_B_S },
	{ "( DELTA_B ( S ) )", RAB_DELTA_B_S },
	{ "GOT_ORG", RAB_GOT_ORG },
	{ "P", RAB_P },
	{ "Pa", RAB_Pa },
	{ "TLS", RAB_TLS },
	{ "tp", RAB_tp }
      };
      const std::string base = node->child(2)->s_expression();
      size_t i = 0;
      while (i < sizeof bases / sizeof bases[0] && base != bases[i].text)
	++i;
      varn_assert(i < sizeof bases / sizeof bases[0]);
      this->relative_address_base_ = bases[i].base;
      // The base is the right operand, which the function step below never sees, so its use of
      // B(S) is recorded here.
      if (bases[i].base == RAB_B_S)
	this->uses_symbol_base_ = true;
      node = node->child(1);
    }

  // The Thumb bit.
  if (!node->is_leaf() && node->child(0)->is_leaf()
      && node->child(0)->name() == "|")
    {
      varn_assert(node->number_of_children() == 3
		  && node->child(2)->is_leaf()
		  && node->child(2)->name() == "T");
      this->uses_thumb_bit_ = true;
      node = node->child(1);
    }

  // The addend.
  if (!node->is_leaf() && node->child(0)->is_leaf()
      && node->child(0)->name() == "+")
    {
      varn_assert(node->number_of_children() == 3
		  && node->child(2)->is_leaf()
		  && node->child(2)->name() == "A");
      this->uses_addend_ = true;
      node = node->child(1);
    }

  // A function of the symbol.
  if (!node->is_leaf())
    {
      varn_assert(node->number_of_children() == 2
		  && node->child(0)->is_leaf()
		  && node->child(1)->is_leaf()
		  && node->child(1)->name() == "S");
      // Module and DELTA_B are accepted but set no flag; an unlisted function is an error.
      const std::string& f = node->child(0)->name();
      if (f == "B")
	this->uses_symbol_base_ = true;
      else if (f == "GOT")
	this->uses_got_entry_ = true;
      else if (f == "PLT")
	this->uses_plt_entry_ = true;
      else if (f != "Module" && f != "DELTA_B")
	varn_unreachable();
      node = node->child(1);
    }

  varn_assert(node->is_leaf() && node->name() == "S");
  this->uses_symbol_ = true;
  // NODE pointed into this tree until now, so it is freed only after the last check.
  delete root;
}

// ---- The table.

Arm_reloc_property_table::Arm_reloc_property_table()
{
  // The slots must be null before the rows are added, since RD asserts that a slot is empty to
  // catch a code listed twice.
  for (unsigned int i = 0; i < Property_table_size; ++i)
    this->table_[i] = NULL;

  typedef Parse_expression E;
  const E A("A"), GOT_ORG("GOT_ORG"), NONE("NONE"), P("P"), Pa("Pa");
  const E S("S"), T("T"), TLS("TLS"), tp("tp");

// OP is an expression over the constants above, whose overloaded operators build the string. C++
// precedence applies: "|" binds looser than "+" and "-", so a row must parenthesize it under a
// difference.
#define RD(code, name, type, deprecated, cls, implemented, group, ovf, op) \
  do									\
    {									\
      varn_assert(this->table_[code] == NULL);				\
      this->table_[code] =						\
	new Arm_reloc_property(code, name, Arm_reloc_property::RT_##type, \
			       deprecated, Arm_reloc_property::RC_##cls,	\
			       (op).s_expression(), implemented, group,	\
			       ovf);					\
    }									\
  while (0)

#include "arm-reloc.def"

#undef RD
}

Arm_reloc_property_table::~Arm_reloc_property_table()
{
  for (unsigned int i = 0; i < Property_table_size; ++i)
    delete this->table_[i];
}

const Arm_reloc_property*
Arm_reloc_property_table::get_reloc_property(unsigned int r_type) const
{
  varn_assert(r_type < Property_table_size);
  return this->table_[r_type];
}

// Null covers three cases alike: no row, a row that is not static, and a static row that is not
// implemented.
const Arm_reloc_property*
Arm_reloc_property_table::get_implemented_static_reloc_property(
    unsigned int r_type) const
{
  varn_assert(r_type < Property_table_size);
  const Arm_reloc_property* p = this->table_[r_type];
  return (p != NULL
	  && p->reloc_type() == Arm_reloc_property::RT_STATIC
	  && p->is_implemented()
	  ? p
	  : NULL);
}

// Accepts codes without a row, so a message can be built for a bad input: such a code 200 gives
// "invalid reloc 200" before translation.
std::string
Arm_reloc_property_table::reloc_name_in_error_message(
    unsigned int r_type) const
{
  varn_assert(r_type < Property_table_size);
  const Arm_reloc_property* p = this->table_[r_type];
  if (p == NULL)
    {
      char buf[100];
      snprintf(buf, sizeof buf, _("invalid reloc %u"), r_type);
      return buf;
    }
  switch (p->reloc_type())
    {
    case Arm_reloc_property::RT_STATIC:
      return (std::string(p->is_implemented()
			  ? _("reloc ")
			  : _("unimplemented reloc "))
	      + p->name());
    case Arm_reloc_property::RT_DYNAMIC:
      return std::string(_("dynamic reloc ")) + p->name();
    case Arm_reloc_property::RT_PRIVATE:
      return std::string(_("private reloc ")) + p->name();
    case Arm_reloc_property::RT_OBSOLETE:
      return std::string(_("obsolete reloc ")) + p->name();
    default:
      varn_unreachable();
    }
}

} // End namespace varn.
