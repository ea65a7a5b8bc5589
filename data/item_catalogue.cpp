// The item catalogue: the four column titles, the name of each of the 167
// items and its four help lines, in CP866 as the screen shows them. Constant
// data only; every lookup is an index into these tables.
#include "data/item_catalogue.h"

#include <array>
#include <cstddef>

#include "data/parameter_set.h"
#include "machine/cp866.h"

namespace {

// The four help lines of an item, top to bottom.
struct four_lines {
    // These are pointers, not copies, so several items can share one line of text. What they point
    // at has to be static, as the literals and the constexpr tables here are.
    const char* line[4]; // lines 0-3 of the help area
};

// An item as its column lists it.
struct item_text {
    // The two short names in the first column have 9 and 12 characters, with no blanks after them.
    // Code that prints a name must therefore stop at its NUL and not count on 18 bytes.
    const char* name; // 18 characters, blanks included, but for two short ones
    four_lines help;  // what the help area shows while the cursor is on it
};

// A filler line with a number in it: a Cyrillic word, the number, then the
// letters typed at random that follow it on every such line.
struct numbered_line {
    // CP866 takes one byte per character, so both kinds of line come to the same size: 6 for the
    // first word with its blank, 2 digits and a tail of 68 make 76, and so do 8, 1 digit and a
    // tail of 67.
    char text[77]; // 76 characters and the NUL
};

// Joins the word, the number and the tail while compiling. Together they may have 76 characters at
// most: a 77th would still fit the array but take the place of the NUL, and one more would stop
// the compilation, because a constant expression may not write past an array.
constexpr numbered_line number_filler(const char* word, int number, int digits, const char* tail)
{
    // The braces set each byte to zero. No terminator is written later, so the NUL at the end of
    // the text is one of these zeros.
    numbered_line line{};
    int n = 0;
    for (const char* c = word; *c != 0; c++) line.text[n++] = *c;
    // Two digits give a leading zero, which keeps the tail in the same column for each item: 5
    // becomes 05 and 60 becomes 60. The number must stay below 100, since a tens value of 10 would
    // give the character after '9'.
    if (digits == 2) line.text[n++] = static_cast<char>('0' + number / 10);
    // With one digit this is the whole number, so the number must then be 0 to 9; 12 would come
    // out as 2. The column lines pass 1 to 3.
    line.text[n++] = static_cast<char>('0' + number % 10);
    for (const char* c = tail; *c != 0; c++) line.text[n++] = *c;
    return line;
}

// Line 0 of the filler help numbers the item from 1, line 1 the column.
constexpr const char* filler_item_tail = "er aerjhbaer maesjhdbam erfjhbead sdch fd  xfghn gfxn gfn  dd ------"_cp866;
// One character shorter than the item tail, because the word and digit before it take 9 characters
// where the item's word and digits take 8. A change to either tail has to keep its line within 76.
constexpr const char* filler_column_tail = "fbv         fbh            qerthg     qrdfvzdf afd HJJJJJJOOO988999"_cp866;

// One line for each item position, shared by the columns that use filler, so item 8 of the first
// and of the third column point at the same text. The size follows the longest column, 60 items.
// The table has static storage, which lets other constexpr tables hold pointers into it.
constexpr std::array<numbered_line, 60> filler_item_lines = [] {
    std::array<numbered_line, 60> lines{};
    // The index counts from 0 and the text from 1: index 0 reads 01, index 8 reads 09 and index 59
    // reads 60.
    for (int item = 0; item < 60; item++)
        lines[item] = number_filler("ПУНКТ "_cp866, item + 1, 2, filler_item_tail);
    return lines;
}();

// Indexed by column 0 to 2 but numbered 1 to 3 in the text. The fourth column has no entry because
// its items use rows of dashes instead of this filler.
constexpr numbered_line filler_column_lines[3] = {
    number_filler("СТОЛБЕЦ "_cp866, 1, 1, filler_column_tail),
    number_filler("СТОЛБЕЦ "_cp866, 2, 1, filler_column_tail),
    number_filler("СТОЛБЕЦ "_cp866, 3, 1, filler_column_tail),
};

constexpr const char* filler_dashes = "-------------------------------------------------=-==-==--===-===-==-=999999"_cp866;
// Also the fourth help line of item 7 in the first column, whose other three lines are real text.
// A change here shows there too.
constexpr const char* filler_equals = "=================================================87ew84687387736487612887888"_cp866;

// Item 23 of the first two columns lost the e after its number.
constexpr const char* filler_item_24_without_e = "ПУНКТ 24 r aerjhbaer maesjhdbam erfjhbead sdch fd  xfghn gfxn gfn  dd ------"_cp866;

// The help of an item with nothing to say: its number, its column's number,
// then a row of dashes and a row of equals signs.
constexpr four_lines filler(int column, int item)
{
    // Both arguments count from 0: filler(0, 8) gives lines that read 09 and 1. The item number is
    // written by hand in each row below and nothing compares it with the row's position, so
    // inserting or moving a row means renumbering the calls after it. An index outside either
    // table does not compile, since the calls initialise constexpr data.
    return {filler_item_lines[item].text, filler_column_lines[column].text, filler_dashes, filler_equals};
}

// Lines that end short help (the help area's fourth row then stays empty), and
// the line of the last column that stands where an item has nothing to say.
constexpr const char* one_blank = " "_cp866;
constexpr const char* dash_line = "----------------------------------------------------------------------------"_cp866;
// The whole help of items 10 to 16 of the last column. Items before them use dash_line singly to
// fill up the lines their own text leaves over.
constexpr four_lines four_dash_lines = {dash_line, dash_line, dash_line, dash_line};

// Help lines that several print switches share.
constexpr const char* vector_switch = "Этот пункт позволяет управлять изображением вектора                         "_cp866;
// One text over three rows, so they must be used together and in this order, below a line that
// names the vector. By this rule a value of 2 shows the vector at stages 2, 7, 12 and so on, 0
// switches it off and anything above 5 shows it at each stage.
constexpr const char* stage_rule[3] = {
    " значение 0 : выключает изображение вектора; значение >5 : всегда изоб-тся  "_cp866,
    " значение >=1 и <=5 : выводит вектор в зависимости от значения (изображается"_cp866,
    " если остаток от деления номера стадии на 5 равен этому значению)           "_cp866,
};
// The values go in fives, one group for each function: 7, for example, falls in 6-10, energy. The
// last row refers the user to the preceding item for the control by stages, so the items that use
// this text have to stay behind those that show stage_rule.
constexpr const char* chosen_functions[3] = {
    "функций по выбору : 1-5 плотность, 6-10 энергия, 11-15 скорость относитель- "_cp866,
    "ного изменения объема, 16-20 накопленная деформация, 21-25 среднее напря-ние"_cp866,
    "0:не выв-ся,<0:вс-да.Упр-ние по стадиям см.пред.п. с учетом чисел 0,5,10,..."_cp866,
};
// The bracket opened in the first row closes in the second, so the two belong together. With
// print_period below them they make up the same four lines for items 27 and 28 of the third
// column.
constexpr const char* more_arrays[2] = {
    "Этот ключ формирует печать массивов ( **********, ********, *********, ****-"_cp866,
    "************* )                                                             "_cp866,
};
// Continues the sentence that the array list above it begins, so it cannot stand first. A value of
// 10 prints the results of each 10th stage. Item 29 has its own wording because its period counts
// columns and not stages.
constexpr const char* print_period[2] = {
    "с указанной периодичностью по стадиям, если введено значение <10>, то выда- "_cp866,
    "ются на печать результаты расчета каждой 10-й стадии.                       "_cp866,
};

// Help lines that three choices of the calculation share.
constexpr const char* three_theories[2] = {
    "гости, деформационной теории пластичности, теории пластического течения.    "_cp866,
    "Возможно расширение на другие варианты. ------------------------------------"_cp866,
};

// A row's position is its item index, so the order of the rows is part of the data. The help of
// item 0 refers to the four items after it, and items 1 to 4 are T1, T1S, T2 and T2S of the
// formula it shows; these five rows must stay together in this order. From item 8 on the help is
// filler, with item 23 put together by hand because number_filler cannot produce its odd first
// line.
constexpr item_text initial_data_items[] = {
    {"ДИАГР. РАСТЯЖЕНИЯ "_cp866, // 0
     {"В этом пункте необходимо указать ПРЕДЕЛ ТЕКУЧЕСТИ в МПа (характиристики     "_cp866,
      "деформационного и скоростного упрочнения материала должны быть указаны в    "_cp866,
      "последующих четырех пунктах в соответствии с зависимостью:                  "_cp866,
      " Т=Т0+Т1*Г^Т1S+Т2*H^T2S, где Г-степень деформации, Н-скорость деформации.   "_cp866}},
    {"МОДУЛЬ УПРОЧНЕНИЯ "_cp866, // 1
     {"Под МОДУЛЕМ УПРОЧНЕНИЯ понимаем коэффициент Т1 в МПа кривой упрочнения      "_cp866,
      "при испытаниях на линейное растяжение или сжатие:  Т=Т0+Т1*Г^Т1S+Т2*H^T2S   "_cp866,
      "Величину Т1 можно взять из справочников, например: Н.Е.Вульт \"Кривые упро-  "_cp866,
      "чнения металлов при холодной деформации.-М.,Машиностроение, 1987\"           "_cp866}},
    {"ПОКАЗАТЕЛЬ СТ. ДУ."_cp866, // 2
     {"ПОКАЗАТЕЛЬ СТЕПЕНИ ДЕФОРМАЦИОННОГО УПРОЧНЕНИЯ Т1S (безразмерная величина)   "_cp866,
      "характеризует интенсивность упрочнения по мере роста деформации и может быть"_cp866,
      "определен эксперементально (линейное растяжение, сжатие, осадка при плоской "_cp866,
      "деформации и пр.) или взят из справочника (упоминался выше)                 "_cp866}},
    {"КОЭФ. СКОР.УПРОЧН."_cp866, // 3
     {"КОЭФФИЦИЕНТ СКОРОСТНОГО УПРОЧНЕНИЯ Т2 в уравнении, описывающем диаграмму    "_cp866,
      "зависимости сопротивления деформации Т от Г и Н, определяют эксперементально"_cp866,
      "при испытаниях на пластометрах, приведены в справочниках, например (Р.Т. Ге-"_cp866,
      "мбрик. Сопротивление металлов пластической деформации.-М.Металлургиздат,1963"_cp866}},
    {"ПОКАЗАТЕЛЬ СТ. СУ."_cp866, // 4
     {"ПОКАЗАТЕЛЬ СТЕПЕНИ СКОРОСТНОГО УПРОЧНЕНИЯ  Т2S (безразмерная величина)      "_cp866,
      "обычно в справочниках не указывают необходимо определять для каждого отдель-"_cp866,
      "ного случая"_cp866,
      one_blank}},
    {"МОДУЛЬ ОБ.УПРУГ-ТИ"_cp866, // 5
     {"МОДУЛЬ ОБЪЕМНОЙ УПРУГОСТИ (МПа) характеризует сжимаемость материала в усло- "_cp866,
      "виях гидростатического сжатия и приведен в справочниках физических величин  "_cp866,
      "   ----------------------------------------------=-==-==--===-===-==-=999999"_cp866,
      "   ==============================================87ew84687387736487612887888"_cp866}},
    {"ПЛОТНОСТЬ"_cp866, // 6
     {"ПЛОТНОСТЬ материала (г/см^3), введена для учета инерционных эффектов и рас-"_cp866,
      "чета тепловыделения за счет энергии деформации, с удовлетворительной точ-   "_cp866,
      "ностью приведена в справочниках физических величин                          "_cp866,
      one_blank}},
    {"ТЕПЛОЕМКОСТЬ"_cp866, // 7
     {"Удельная ТЕПЛОЕМКОСТЬ (Дж/{г*град}) учитывает теплофизические свойства      "_cp866,
      "материала при расчете температурных изменений за счет энергии деформации    "_cp866,
      "{для стали - 0.5 Дж/(г*град)}"_cp866,
      filler_equals}},
    {"КОЭФ.ТЕПЛОПРОВОДН."_cp866, filler(0, 8)},
    {"111111111111111100"_cp866, filler(0, 9)},
    {"1121111111111111--"_cp866, filler(0, 10)},
    {"1131111111111111qq"_cp866, filler(0, 11)},
    {"1141111111111111ww"_cp866, filler(0, 12)},
    {"1151111111111111ee"_cp866, filler(0, 13)},
    {"1161111111111111rr"_cp866, filler(0, 14)},
    {"1171111111111111tt"_cp866, filler(0, 15)},
    {"1181111111111111yy"_cp866, filler(0, 16)},
    {"1191111111111111uu"_cp866, filler(0, 17)},
    {"1201111111111111ii"_cp866, filler(0, 18)},
    {"1211111111111111oo"_cp866, filler(0, 19)},
    {"1221111111111111pp"_cp866, filler(0, 20)},
    {"1231111111111111[["_cp866, filler(0, 21)},
    {"1241111111111111]a"_cp866, filler(0, 22)},
    {"1251111111111111as"_cp866, {filler_item_24_without_e, filler_column_lines[0].text, filler_dashes, filler_equals}},
    {"1261111111111111sd"_cp866, filler(0, 24)},
    {"1271111111111111df"_cp866, filler(0, 25)},
    {"1281111111111111fg"_cp866, filler(0, 26)},
    {"12911111111111111h"_cp866, filler(0, 27)},
    {"13011111111111111j"_cp866, filler(0, 28)},
    {"13111111111111111k"_cp866, filler(0, 29)},
    {"13211111111111111l"_cp866, filler(0, 30)},
    {"13311111111111111;"_cp866, filler(0, 31)},
    {"13411111111111111'"_cp866, filler(0, 32)},
    {"13511111111111111/"_cp866, filler(0, 33)},
    {"13611111111111111z"_cp866, filler(0, 34)},
    {"13711111111111111x"_cp866, filler(0, 35)},
    {"13811111111111111c"_cp866, filler(0, 36)},
    {"13911111111111111v"_cp866, filler(0, 37)},
    {"14011111111111111b"_cp866, filler(0, 38)},
    {"14111111111111111n"_cp866, filler(0, 39)},
    {"14211111111111111m"_cp866, filler(0, 40)},
    {"14311111111111111,"_cp866, filler(0, 41)},
    {"14411111111111111."_cp866, filler(0, 42)},
    {"14511111111111111/"_cp866, filler(0, 43)},
    {"14611111111111111q"_cp866, filler(0, 44)},
    {"14711111111111111a"_cp866, filler(0, 45)},
    {"14811111111111111z"_cp866, filler(0, 46)},
    {"14911111111111111x"_cp866, filler(0, 47)},
    {"15011111111111111s"_cp866, filler(0, 48)},
    {"15111111111111111w"_cp866, filler(0, 49)},
    {"15211111111111111e"_cp866, filler(0, 50)},
    {"15311111111111111d"_cp866, filler(0, 51)},
    {"15411111111111111c"_cp866, filler(0, 52)},
    {"15511111111111111q"_cp866, filler(0, 53)},
    {"15611111111111111w"_cp866, filler(0, 54)},
    {"15711111111111111e"_cp866, filler(0, 55)},
    {"15811111111111111r"_cp866, filler(0, 56)},
    {"15911111111111111t"_cp866, filler(0, 57)},
    {"16011111111111111y"_cp866, filler(0, 58)},
    {"16111111111111111u"_cp866, filler(0, 59)},
};

// Item 0 has four lines of its own and the others have filler, item 23 again with the line that
// lacks the e. The column argument is 1 here, which the text shows as 2.
constexpr item_text boundary_conditions_items[] = {
    {"СКОРОСТЬ  V0      "_cp866, // 0
     {"это пункт 1 длыоуафлдовдорудшор фамдлорлрфу фкуор KSJDHFLJABGJ KJBFDGB======"_cp866,
      ";lkjdfa dfkjhndaf kcjvzk aergkjhnaem radfjhaer df adfbs sfdhs adf  sdd======"_cp866,
      "jkhgaergmna ajdhbvadf ,jhgvbdsr ,jhvbsdf jhbvfn kfgd adfhg fdfd HHHHHH======"_cp866,
      "lkjhd dfsahj dshj feffffffffff eeeeeeee dffffffff   dfv  zdfJJJJJJJJJJ======"_cp866}},
    {"СКОРОСТЬ  V1      "_cp866, filler(1, 1)},
    {"СКОРОСТЬ  VS      "_cp866, filler(1, 2)},
    {"241111111111111114"_cp866, filler(1, 3)},
    {"251111111111111115"_cp866, filler(1, 4)},
    {"261111111111111116"_cp866, filler(1, 5)},
    {"271111111111111117"_cp866, filler(1, 6)},
    {"281111111111111118"_cp866, filler(1, 7)},
    {"291111111111111119"_cp866, filler(1, 8)},
    {"210111111111111110"_cp866, filler(1, 9)},
    {"21111111111111111-"_cp866, filler(1, 10)},
    {"21211111111111111="_cp866, filler(1, 11)},
    {"21311111111111111q"_cp866, filler(1, 12)},
    {"21411111111111111w"_cp866, filler(1, 13)},
    {"21511111111111111e"_cp866, filler(1, 14)},
    {"21611111111111111r"_cp866, filler(1, 15)},
    {"21711111111111111t"_cp866, filler(1, 16)},
    {"21811111111111111y"_cp866, filler(1, 17)},
    {"21911111111111111u"_cp866, filler(1, 18)},
    {"22011111111111111i"_cp866, filler(1, 19)},
    {"22111111111111111o"_cp866, filler(1, 20)},
    {"22211111111111111p"_cp866, filler(1, 21)},
    {"22311111111111111["_cp866, filler(1, 22)},
    {"22411111111111111]"_cp866, {filler_item_24_without_e, filler_column_lines[1].text, filler_dashes, filler_equals}},
    {"22511111111111111a"_cp866, filler(1, 24)},
    {"22611111111111111s"_cp866, filler(1, 25)},
    {"22711111111111111d"_cp866, filler(1, 26)},
    {"22811111111111111f"_cp866, filler(1, 27)},
    {"22911111111111111g"_cp866, filler(1, 28)},
    {"23011111111111111h"_cp866, filler(1, 29)},
    {"23111111111111111j"_cp866, filler(1, 30)},
    {"23211111111111111k"_cp866, filler(1, 31)},
    {"23311111111111111l"_cp866, filler(1, 32)},
    {"23411111111111111;"_cp866, filler(1, 33)},
    {"23511111111111111'"_cp866, filler(1, 34)},
    {"23611111111111111z"_cp866, filler(1, 35)},
    {"23711111111111111x"_cp866, filler(1, 36)},
    {"23811111111111111c"_cp866, filler(1, 37)},
    {"23911111111111111v"_cp866, filler(1, 38)},
    {"24011111111111111b"_cp866, filler(1, 39)},
    {"24111111111111111n"_cp866, filler(1, 40)},
    {"24211111111111111m"_cp866, filler(1, 41)},
    {"24311111111111111,"_cp866, filler(1, 42)},
    {"24411111111111111."_cp866, filler(1, 43)},
    {"24511111111111111/"_cp866, filler(1, 44)},
    {"24611111111111111q"_cp866, filler(1, 45)},
    {"24711111111111111w"_cp866, filler(1, 46)},
    {"24811111111111111e"_cp866, filler(1, 47)},
    {"24911111111111111r"_cp866, filler(1, 48)},
    {"25011111111111111t"_cp866, filler(1, 49)},
    {"25111111111111111y"_cp866, filler(1, 50)},
    {"25211111111111111u"_cp866, filler(1, 51)},
    {"25311111111111111i"_cp866, filler(1, 52)},
    {"25411111111111111o"_cp866, filler(1, 53)},
    {"25511111111111111p"_cp866, filler(1, 54)},
    {"25611111111111111["_cp866, filler(1, 55)},
    {"25711111111111111a"_cp866, filler(1, 56)},
    {"25811111111111111s"_cp866, filler(1, 57)},
    {"25911111111111111d"_cp866, filler(1, 58)},
    {"26011111111111111f"_cp866, filler(1, 59)},
};

// Items 4 and 5 have the same name, so only their position tells them apart. Their first help
// lines are separate literals because they differ by one blank at the end. The names of items 20
// to 25 are a single dash that moves one place to the right from row to row, so the blanks around
// it matter.
constexpr item_text print_parameters_items[] = {
    {"ИЗОБРАЖЕНИЕ СЕТКИ "_cp866, // 0
     {"Этот пункт позволяет включать или выключать изображение сетки.              "_cp866,
      "  значение 0 : выключает изображение сетки                                  "_cp866,
      "  любое значение >0 : сетка изображается                                    "_cp866,
      one_blank}},
    {"ВЕКТОР СКОРОСТИ   "_cp866, // 1
     {"Этот пункт позволяет управлять изображением вектора скорости.               "_cp866,
      stage_rule[0],
      stage_rule[1],
      stage_rule[2]}},
    {"ГРАДИЕНТ 1-ЫЙ     "_cp866, {vector_switch, stage_rule[0], stage_rule[1], stage_rule[2]}},
    {"ГРАДИЕНТ 2-ОЙ     "_cp866, {vector_switch, stage_rule[0], stage_rule[1], stage_rule[2]}},
    {"ГРАДИЕНТ ПО ВЫБОРУ"_cp866, // 4
     {"Этот пункт позволяет управлять изображением вектора градиента скалярных     "_cp866,
      chosen_functions[0],
      chosen_functions[1],
      chosen_functions[2]}},
    {"ГРАДИЕНТ ПО ВЫБОРУ"_cp866, // 5
     {"Этот пункт позволяет управлять изображением вектора градиента скалярных    "_cp866,
      chosen_functions[0],
      chosen_functions[1],
      chosen_functions[2]}},
    {"ОТН. ИЗМ. ОБЪЕМА  "_cp866, filler(2, 6)},
    {"СК.ОТН.ИЗМ.ОБЪЕМА "_cp866, filler(2, 7)},
    {"РОТОР ВЕКТ. СКОР. "_cp866, filler(2, 8)},
    {"ДИВЕРГ.ВЕКТ.      "_cp866, filler(2, 9)},
    {"РОТОР ВЕКТ.       "_cp866, filler(2, 10)},
    {"ИНТ.СКОР.ДЕФ.СДВИГ"_cp866, filler(2, 11)},
    {"СРЕДНЕЕ НАПРЯЖЕНИЕ"_cp866, filler(2, 12)},
    {"НОРМ. НАПРЯЖ. TXX "_cp866, filler(2, 13)},
    {"НОРМ. НАПРЯЖ. TYY "_cp866, filler(2, 14)},
    {"КАСАТ. НАПРЯЖЕНИЯ "_cp866, filler(2, 15)},
    {"ИНТ. КАСАТ. НАПР. "_cp866, filler(2, 16)},
    {"НАПРЯЖЕН. П-К     "_cp866, filler(2, 17)},
    {"УДЕЛЬНАЯ МОЩНОСТЬ "_cp866, filler(2, 18)},
    {"УДЕЛЬНАЯ ЭНЕРГИЯ  "_cp866, filler(2, 19)},
    {"   -              "_cp866, filler(2, 20)},
    {"    -             "_cp866, filler(2, 21)},
    {"     -            "_cp866, filler(2, 22)},
    {"      -           "_cp866, filler(2, 23)},
    {"       -          "_cp866, filler(2, 24)},
    {"        -         "_cp866, filler(2, 25)},
    {"КЛЮЧ  KPR         "_cp866, // 26
     {"Этот ключ формирует печать массивов ( координаты, скорости, ускорения, отно-"_cp866,
      "шение объемов )                                                             "_cp866,
      print_period[0],
      print_period[1]}},
    {"КЛЮЧ  KPR1        "_cp866, {more_arrays[0], more_arrays[1], print_period[0], print_period[1]}},
    {"КЛЮЧ  KPR2        "_cp866, {more_arrays[0], more_arrays[1], print_period[0], print_period[1]}},
    {"КЛЮЧ  KP          "_cp866, // 29
     {"Этот ключ формирует печать массивов"_cp866,
      "с указанной периодичностью по столбцам, если введено значение <10>, то выда-"_cp866,
      "ется на печать каждый 10-й столбец."_cp866,
      one_blank}},
};

// The first help lines of items 4, 6 and 7 break off in the middle of a word, and
// three_theories[0] starts with the rest of it. That line must therefore follow directly. The item
// numbers after the names are comments only; the index comes from the order of the rows.
constexpr item_text calculation_conditions_items[] = {
    {"КОЭФФИЦИЕНТ К1    "_cp866, // 0
     {"Коэффициент К1 характеризует степень восстановления               на каждом "_cp866,
      "этапе деформации с контролем части указанных заранее характеристик          "_cp866,
      dash_line,
      dash_line}},
    {"КОЭФФИЦИЕНТ К2    "_cp866, // 1
     {"Коэффициент К2 введен для машинного перевода масштаба ускорений и напряжений"_cp866,
      "с учетом специфики расчета, свойств среды, формы представления результатов, "_cp866,
      "графических особенностей дисплея. ------------------------------------------"_cp866,
      dash_line}},
    {"КОЭФФИЦИЕНТ К3    "_cp866, // 2
     {"Коэффициент К3 определяет возможный диапазон изменений ускорений в соответ- "_cp866,
      "ствии с принципом наименьшего принуждения Гаусса.                           "_cp866,
      dash_line,
      dash_line}},
    {"КОЭФФИЦИЕНТ К4    "_cp866, // 3
     {"Коэффициент К4 предусматривает выбор возможных значений диссипативной функц."_cp866,
      dash_line,
      dash_line,
      dash_line}},
    {"ВЫБОР ВАРИАНТА ОУ "_cp866, // 4
     {"Выбор варианта определяющих уравнений. Предусмотрен расчет по теории упру-  "_cp866,
      three_theories[0],
      three_theories[1],
      dash_line}},
    {"ВЫБОР ВАРИАНТА УО "_cp866, // 5
     {"Выбор варианта определения шаровых состовляющих тензоров напряжений Коши,   "_cp866,
      "Кирхгофа и др.   -----------------------------------------------------------"_cp866,
      dash_line,
      dash_line}},
    {"ВЫБОР ВАРИАНТА СТ "_cp866, // 6
     {"Выбор варианта расчета  H, Г, и divw   Предусмотрен расчет по теории упру-  "_cp866,
      three_theories[0],
      three_theories[1],
      dash_line}},
    {"ВЫБОР ВАРИАНТА КПК"_cp866, // 7
     {"Выбор варианта расчета divvt           Предусмотрен расчет по теории упру-  "_cp866,
      three_theories[0],
      three_theories[1],
      dash_line}},
    {"ВЫБОР ВАРИАНТА УН "_cp866, // 8
     {"Выбор варианта корректировки и ограничения скоростей и ускорений            "_cp866,
      dash_line,
      dash_line,
      dash_line}},
    {"ВЫБОР ВАРИАНТА DW "_cp866, // 9
     {"Выбор варианта корректировки координат узловых точек.                       "_cp866,
      dash_line,
      dash_line,
      dash_line}},
    {"ВЫБОР ВАРИАНТА RW "_cp866, four_dash_lines},
    {"МАХ. КОЛ. ИТЕРАЦИЙ"_cp866, four_dash_lines},
    {"МИН.ВЫСОТА РАС-ТА "_cp866, four_dash_lines},
    {"БАЗОВЫЙ РАЗМЕР da "_cp866, four_dash_lines},
    {"БАЗОВЫЙ РАЗМЕР db "_cp866, four_dash_lines},
    {"РАЗМЕР-СТЬ СЕТКИ M"_cp866, four_dash_lines},
    {"РАЗМЕР-СТЬ СЕТКИ N"_cp866, four_dash_lines},
};

// The item tables are declared without a size so that these checks count the rows really written.
// With a size given, a forgotten row would compile and leave null pointers at the end of the
// column. They also tie the texts to item_counts: an item added to the parameter set needs a row
// here, and the other way round.
static_assert(std::size(initial_data_items) == item_counts[0]);
static_assert(std::size(boundary_conditions_items) == item_counts[1]);
static_assert(std::size(print_parameters_items) == item_counts[2]);
static_assert(std::size(calculation_conditions_items) == item_counts[3]);

// The lookups want a column's names side by side and its help lines side by
// side; they are taken apart from the item rows while compiling.
template <std::size_t n>
struct column_texts {
    // Lying side by side, these pointers can be handed out as one plain pointer and indexed by
    // item, which the mixed rows of item_text would not allow.
    const char* names[n];   // item_names of the column
    // Item first, then line, so that a row has the shape of help_lines in the header and the array
    // can be handed out as a pointer to its first row.
    const char* help[n][4]; // item_help of the column
};

// The array comes in by reference so that n is deduced from its real length. As a plain parameter
// it would turn into a pointer and lose the number of items.
template <std::size_t n>
constexpr column_texts<n> split_items(const item_text (&items)[n])
{
    // Starts with null pointers, all of which the loop replaces. Without the braces the compiler
    // could refuse the function as a constant expression under standards before C++20.
    column_texts<n> texts{};
    for (std::size_t i = 0; i < n; i++) {
        // Copies the pointer only. The text itself exists once, and the item table and the split
        // table both lead to it.
        texts.names[i] = items[i].name;
        for (int k = 0; k < 4; k++) texts.help[i][k] = items[i].help.line[k];
    }
    return texts;
}

// The length is written out here and deduced in split_items, so a table with another number of
// rows does not compile. A change in the number of items thus has to be made in three places: the
// rows, item_counts and this line. Being constexpr, the tables are complete before any code of the
// program runs.
constexpr column_texts<60> initial_data_texts = split_items(initial_data_items);
constexpr column_texts<60> boundary_conditions_texts = split_items(boundary_conditions_items);
constexpr column_texts<30> print_parameters_texts = split_items(print_parameters_items);
// The lengths 60, 60, 30 and 17 add up to the 167 items of the catalogue.
constexpr column_texts<17> calculation_conditions_texts = split_items(calculation_conditions_items);

} // namespace

// These three tables stand outside the unnamed namespace because other sources use them. A const
// object at namespace scope is normally private to its source; the extern declarations in the
// included header are what make these visible to the linker.
const char* const column_titles[4] = {
    "ИСХОДНЫЕ ДАННЫЕ"_cp866,
    "ГРАНИЧНЫЕ УСЛОВИЯ"_cp866,
    "ПАРАМЕТРЫ ПЕЧАТИ"_cp866,
    "УСЛОВИЯ РАСЧЕТА"_cp866,
};

// Used as item_names[column][item]: item_names[2][0] is the first name of the print parameters.
// The pointers carry no length and the columns differ, so the caller has to keep the item below
// item_counts[column]; in the last column, 16 is the last valid one.
const char* const* const item_names[4] = {
    initial_data_texts.names,
    boundary_conditions_texts.names,
    print_parameters_texts.names,
    calculation_conditions_texts.names,
};

// Used as item_help[column][item][line]. Each entry points at rows of four pointers, so one step
// in the item index skips four lines: item_help[0][8][1] is the second filler line of item 8, the
// one with column number 1. The order of the columns must match column_titles, item_names and
// item_counts.
const help_lines* const item_help[4] = {
    initial_data_texts.help,
    boundary_conditions_texts.help,
    print_parameters_texts.help,
    calculation_conditions_texts.help,
};
