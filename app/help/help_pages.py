#!/usr/bin/env python3
"""Writes the help pages of the program (one per G and M function, the contents and the two lists)
into the folder given, System/HTMLHelp/KP/ beside the program; the build runs it. The pages are our
own data; the help pane fills the elements whose ids end in Addr (the block's letters), Act (the
run's actual values) and P00..P99, and opens the calculator from the elements <letter>Button."""
import html
import os
import sys

# (number, title, text, letters of the block)
G_FUNCTIONS = [
    (0, "Rychloposuv", "Přejezd nástroje rychloposuvem do zadaného bodu.", "XZ"),
    (1, "Lineární interpolace", "Přímočarý pohyb nástroje pracovním posuvem F do zadaného bodu.", "XZF"),
    (2, "Kruhová interpolace ve směru hodinových ručiček", "Pohyb po kruhovém oblouku se středem I, K nebo poloměrem R.", "XZIKRF"),
    (3, "Kruhová interpolace proti směru hodinových ručiček", "Pohyb po kruhovém oblouku se středem I, K nebo poloměrem R.", "XZIKRF"),
    (4, "Časová prodleva", "Prodleva v sekundách zadaná adresou F nebo X.", "FX"),
    (17, "Rovina XY", "Volba pracovní roviny XY.", ""),
    (18, "Rovina XZ", "Volba pracovní roviny XZ (soustruh).", ""),
    (19, "Rovina YZ", "Volba pracovní roviny YZ.", ""),
    (24, "Najetí do reference", "Najetí os do referenčního bodu stroje.", "XZ"),
    (33, "Řezání závitu", "Řezání závitu se stoupáním K synchronně s vřetenem.", "XZK"),
    (40, "Zrušení korekce poloměru", "Konec korekce poloměru nástroje.", "XZ"),
    (41, "Korekce poloměru vlevo", "Nástroj jede vlevo od obrysu.", "XZD"),
    (42, "Korekce poloměru vpravo", "Nástroj jede vpravo od obrysu.", "XZD"),
    (53, "Zrušení posunutí nulového bodu", "Souřadnice se vztahují k nulovému bodu stroje.", ""),
    (54, "Posunutí nulového bodu 1", "Volba prvního posunutí nulového bodu.", ""),
    (55, "Posunutí nulového bodu 2", "Volba druhého posunutí nulového bodu.", ""),
    (56, "Posunutí nulového bodu 3", "Volba třetího posunutí nulového bodu.", ""),
    (57, "Posunutí nulového bodu 4", "Volba čtvrtého posunutí nulového bodu.", ""),
    (90, "Absolutní programování", "Souřadnice jsou zadány vzhledem k nulovému bodu.", ""),
    (91, "Přírůstkové programování", "Souřadnice jsou zadány vzhledem k poslední poloze.", ""),
    (92, "Nastavení polohy", "Nastavení aktuální polohy nástroje na zadané hodnoty.", "XZ"),
    (94, "Posuv v mm/min", "Posuv F je zadán v milimetrech za minutu.", "F"),
    (95, "Posuv v mm/ot", "Posuv F je zadán v milimetrech na otáčku vřetene.", "F"),
    (96, "Konstantní řezná rychlost", "Otáčky vřetene se řídí tak, aby řezná rychlost S zůstala stálá.", "SD"),
    (97, "Konstantní otáčky", "Otáčky vřetene S jsou stálé.", "S"),
    (98, "Omezení otáček", "Největší otáčky vřetene při konstantní řezné rychlosti.", "S"),
]
M_FUNCTIONS = [
    (0, "Programový stop", "Zastavení programu; pokračuje se startem.", "S"),
    (1, "Volitelný stop", "Zastavení programu, je-li zapnut volitelný stop.", "S"),
    (2, "Konec programu", "Konec programu.", ""),
    (3, "Vřeteno ve směru hodinových ručiček", "Roztočení vřetene otáčkami S.", "S"),
    (4, "Vřeteno proti směru hodinových ručiček", "Roztočení vřetene otáčkami S.", "S"),
    (5, "Zastavení vřetene", "Vřeteno se zastaví.", ""),
    (6, "Výměna nástroje", "Výměna nástroje T.", "T"),
    (7, "Chlazení 2", "Zapnutí druhého chlazení.", ""),
    (8, "Chlazení", "Zapnutí chlazení.", ""),
    (9, "Vypnutí chlazení", "Vypnutí chlazení.", ""),
    (29, "Výpis textu", "Program vypíše text do okna ladění.", ""),
    (30, "Konec programu s návratem", "Konec programu a návrat na začátek.", ""),
    (80, "Zrušení zrcadlení", "Zrcadlení os se ruší.", ""),
    (81, "Zrcadlení X", "Zrcadlení osy X.", ""),
    (83, "Zrcadlení Z", "Zrcadlení osy Z.", ""),
    (85, "Zrcadlení X a Z", "Zrcadlení os X a Z.", ""),
]
ACTUAL = "XZFS"

PAGE = """<html>
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>{title}</title></head>
<body>
{body}
</body>
</html>
"""


def function_page(prefix, number, title, text, letters):
    name = f"{prefix}{number:02d}"
    rows = "\n".join(
        f'<tr><td><button id="{c}Button">{c}</button></td><td><input id="{c}Addr" value=""></td></tr>'
        for c in letters)
    actual = "\n".join(
        f'<tr><td>{c}</td><td><span id="{c}Act"></span></td></tr>' for c in ACTUAL)
    body = f"""<h2>{name} &ndash; {html.escape(title)}</h2>
<p>{html.escape(text)}</p>
<h3>Adresy bloku</h3>
<table>
{rows}
</table>
<h3>Aktuální hodnoty</h3>
<table>
{actual}
</table>
<p><a href="Main.htm">Obsah</a></p>"""
    return f"{name}.htm", PAGE.format(title=f"{name} {html.escape(title)}", body=body)


def list_page(title, prefix, functions):
    items = "\n".join(
        f'<li><a href="{prefix}{n:02d}.htm">{prefix}{n:02d}</a> &ndash; {html.escape(t)}</li>'
        for n, t, _, _ in functions)
    body = f"<h2>{html.escape(title)}</h2>\n<ul>\n{items}\n</ul>\n<p><a href=\"Main.htm\">Obsah</a></p>"
    return PAGE.format(title=html.escape(title), body=body)


def main(out):
    os.makedirs(out, exist_ok=True)
    pages = {}
    for prefix, table in (("G", G_FUNCTIONS), ("M", M_FUNCTIONS)):
        for entry in table:
            name, text = function_page(prefix, *entry)
            pages[name] = text
    pages["Func.htm"] = list_page("Přípravné funkce G", "G", G_FUNCTIONS)
    pages["MFunc.htm"] = list_page("Pomocné funkce M", "M", M_FUNCTIONS)
    pages["Main.htm"] = PAGE.format(title="Obsah nápovědy", body="""<h2>Obsah nápovědy</h2>
<ul>
<li><a href="Func.htm">Přípravné funkce G</a></li>
<li><a href="MFunc.htm">Pomocné funkce M</a></li>
</ul>
<p>Nápověda ukazuje stránku funkce bloku, na kterém stojí kurzor, s hodnotami adres bloku a stavu běhu.</p>""")
    for name, text in pages.items():
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
