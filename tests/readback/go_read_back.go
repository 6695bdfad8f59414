// Reads qelt's written documents back with go-yaml v2 (kubectl's reader) and
// go-yaml v3 (kustomize's), and checks that each comes back as the tree it
// was written from: every text as the same text, every integer, boolean and
// null as that value, every collection with its entries in order. Each
// scalar is judged by the Go value the reader decodes it to (string, int,
// float64, bool, nil, time.Time), and by v3's resolved tag.
//
// Also checks the writer's answer to "do both Go readers read this plain
// text as that text?" against the readers themselves, for every text the
// case writer types whose plain form is a plain scalar of that text.
//
// Usage: go_read_back CASE_WRITER SUITE_DIRECTORY CORPUS_DIRECTORY
// runs CASE_WRITER with the two directories and reads its JSON lines.
// Exits 1 on any difference.
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"fmt"
	"math"
	"os"
	"os/exec"
	"strconv"
	"strings"

	yamlv2 "gopkg.in/yaml.v2"
	yamlv3 "gopkg.in/yaml.v3"
)

const mostFaultsShown = 20

type record struct {
	Case   string            `json:"case"`
	YAML   string            `json:"yaml"`
	Tree   []json.RawMessage `json:"tree"`
	TypeOf *string           `json:"type_of"`
	GoText *bool             `json:"go_text"`
}

// A token of the case writer's tree: ["map",n], ["seq",n], ["text",s],
// ["real",s], ["int",n], ["bool",b] or ["null"].
type token struct {
	kind  string
	count int
	text  string
	num   json.Number
	truth bool
}

func parseToken(raw json.RawMessage) (token, error) {
	var parts []json.RawMessage
	if err := json.Unmarshal(raw, &parts); err != nil || len(parts) == 0 {
		return token{}, fmt.Errorf("bad token %s", raw)
	}
	var t token
	if err := json.Unmarshal(parts[0], &t.kind); err != nil {
		return t, err
	}
	if len(parts) < 2 {
		return t, nil
	}
	decoder := json.NewDecoder(bytes.NewReader(parts[1]))
	decoder.UseNumber()
	var value interface{}
	if err := decoder.Decode(&value); err != nil {
		return t, err
	}
	switch v := value.(type) {
	case string:
		t.text = v
	case json.Number:
		t.num = v
		n, _ := v.Int64()
		t.count = int(n)
	case bool:
		t.truth = v
	}
	return t, nil
}

// The number a real's text stands for, as qelt reads it.
func realValue(text string) (float64, bool) {
	lowered := strings.ToLower(text)
	body := strings.TrimLeft(lowered, "+-")
	negative := strings.HasPrefix(lowered, "-")
	switch body {
	case "inf", ".inf":
		if negative {
			return math.Inf(-1), true
		}
		return math.Inf(1), true
	case "nan", ".nan":
		return math.NaN(), true
	}
	f, err := strconv.ParseFloat(text, 64)
	return f, err == nil
}

func asInt64(value interface{}) (int64, bool) {
	switch v := value.(type) {
	case int:
		return int64(v), true
	case int64:
		return v, true
	case uint64:
		if v <= math.MaxInt64 {
			return int64(v), true
		}
	}
	return 0, false
}

// Why the decoded scalar (and, for v3, its resolved tag) is not the token.
func scalarFault(t token, value interface{}, tag string) string {
	ok := false
	switch t.kind {
	case "text":
		s, isString := value.(string)
		ok = isString && s == t.text && (tag == "" || tag == "!!str")
	case "int":
		want, _ := t.num.Int64()
		got, isInt := asInt64(value)
		ok = isInt && got == want
	case "bool":
		b, isBool := value.(bool)
		ok = isBool && b == t.truth
	case "null":
		ok = value == nil
	case "real":
		// Written as it was read: the same number, or the text as it stands
		// for the YAML 1.2 forms these readers lack.
		want, _ := realValue(t.text)
		switch v := value.(type) {
		case float64:
			ok = v == want || (math.IsNaN(v) && math.IsNaN(want))
		case string:
			ok = v == t.text
		case uint64:
			ok = float64(v) == want
		default:
			if n, isInt := asInt64(value); isInt {
				ok = float64(n) == want
			}
		}
	default:
		return fmt.Sprintf("expected a %s, read a scalar", t.kind)
	}
	if ok {
		return ""
	}
	return fmt.Sprintf("expected %s %q%s, read %T %#v %s", t.kind, t.text, t.num, value, value, tag)
}

func treeFaultV2(root interface{}, tokens []token) string {
	stack := []interface{}{root}
	for index, t := range tokens {
		if len(stack) == 0 {
			return fmt.Sprintf("ends before token %d", index)
		}
		node := stack[len(stack)-1]
		stack = stack[:len(stack)-1]
		switch v := node.(type) {
		case yamlv2.MapSlice:
			if t.kind != "map" || len(v) != t.count {
				return fmt.Sprintf("token %d: expected %s %d, read a mapping of %d", index, t.kind, t.count, len(v))
			}
			for i := len(v) - 1; i >= 0; i-- {
				stack = append(stack, v[i].Value, v[i].Key)
			}
		case []interface{}:
			if t.kind != "seq" || len(v) != t.count {
				return fmt.Sprintf("token %d: expected %s %d, read a sequence of %d", index, t.kind, t.count, len(v))
			}
			for i := len(v) - 1; i >= 0; i-- {
				stack = append(stack, v[i])
			}
		default:
			if fault := scalarFault(t, v, ""); fault != "" {
				return fmt.Sprintf("token %d: %s", index, fault)
			}
		}
	}
	if len(stack) != 0 {
		return "more nodes than tokens"
	}
	return ""
}

func treeFaultV3(root *yamlv3.Node, tokens []token) string {
	stack := []*yamlv3.Node{root}
	for index, t := range tokens {
		if len(stack) == 0 {
			return fmt.Sprintf("ends before token %d", index)
		}
		node := stack[len(stack)-1]
		stack = stack[:len(stack)-1]
		switch node.Kind {
		case yamlv3.MappingNode, yamlv3.SequenceNode:
			want, count := "seq", len(node.Content)
			if node.Kind == yamlv3.MappingNode {
				want, count = "map", count/2
			}
			if t.kind != want || count != t.count {
				return fmt.Sprintf("token %d: expected %s %d, read %s %d", index, t.kind, t.count, want, count)
			}
			for i := len(node.Content) - 1; i >= 0; i-- {
				stack = append(stack, node.Content[i])
			}
		case yamlv3.ScalarNode:
			var value interface{}
			if err := node.Decode(&value); err != nil {
				return fmt.Sprintf("token %d: %v", index, err)
			}
			if fault := scalarFault(t, value, node.ShortTag()); fault != "" {
				return fmt.Sprintf("token %d: %s", index, fault)
			}
		default:
			return fmt.Sprintf("token %d: expected %s, read node kind %d", index, t.kind, node.Kind)
		}
	}
	if len(stack) != 0 {
		return "more nodes than tokens"
	}
	return ""
}

// The document as v2 decodes it, its mappings in order. Decoding into a
// MapSlice makes every mapping inside one too; a top-level block sequence
// is read as the value of a key for that, and anything else alone.
func decodeV2(written string) (interface{}, error) {
	var probe yamlv3.Node
	isMapping := yamlv3.Unmarshal([]byte(written), &probe) == nil && len(probe.Content) == 1 &&
		probe.Content[0].Kind == yamlv3.MappingNode
	if isMapping {
		var mapping yamlv2.MapSlice
		err := yamlv2.Unmarshal([]byte(written), &mapping)
		return mapping, err
	}
	if rest := strings.TrimPrefix(written, "---\n"); strings.HasPrefix(rest, "- ") || strings.HasPrefix(rest, "-\n") {
		var wrapper yamlv2.MapSlice
		if err := yamlv2.Unmarshal([]byte("w:\n"+rest), &wrapper); err != nil {
			return nil, err
		}
		if len(wrapper) != 1 {
			return nil, fmt.Errorf("the wrapped sequence reads as %d entries", len(wrapper))
		}
		return wrapper[0].Value, nil
	}
	var value interface{}
	err := yamlv2.Unmarshal([]byte(written), &value)
	return value, err
}

func documentFaults(r record) []string {
	tokens := make([]token, 0, len(r.Tree))
	for _, raw := range r.Tree {
		t, err := parseToken(raw)
		if err != nil {
			return []string{err.Error()}
		}
		tokens = append(tokens, t)
	}
	var faults []string
	shown := r.YAML
	if len(shown) > 2000 {
		shown = shown[:2000]
	}
	fault := ""
	if v2root, err := decodeV2(r.YAML); err != nil {
		fault = "does not load: " + err.Error()
	} else {
		fault = treeFaultV2(v2root, tokens)
	}
	if fault != "" {
		faults = append(faults, fmt.Sprintf("%s, read by go-yaml v2: %s\n%s", r.Case, fault, shown))
	}
	var v3root yamlv3.Node
	if err := yamlv3.Unmarshal([]byte(r.YAML), &v3root); err != nil {
		fault = "does not load: " + err.Error()
	} else if v3root.Kind != yamlv3.DocumentNode || len(v3root.Content) != 1 {
		fault = "not one document"
	} else {
		fault = treeFaultV3(v3root.Content[0], tokens)
	}
	if fault != "" {
		faults = append(faults, fmt.Sprintf("%s, read by go-yaml v3: %s\n%s", r.Case, fault, shown))
	}
	return faults
}

// What each reader makes of text written plain alone on a line, and whether
// that line is a plain scalar of exactly text to v3 at all.
func plainTypes(text string) (isPlain bool, v2 interface{}, v3 interface{}, v3tag string) {
	line := []byte(text + "\n")
	var document yamlv3.Node
	if yamlv3.Unmarshal(line, &document) != nil || len(document.Content) != 1 {
		return false, nil, nil, ""
	}
	node := document.Content[0]
	if node.Kind != yamlv3.ScalarNode || node.Style != 0 || node.Value != text {
		return false, nil, nil, ""
	}
	if node.Decode(&v3) != nil {
		return false, nil, nil, ""
	}
	if yamlv2.Unmarshal(line, &v2) != nil {
		return false, nil, nil, ""
	}
	return true, v2, v3, node.ShortTag()
}

func main() {
	if len(os.Args) != 4 {
		fmt.Println("usage: go_read_back CASE_WRITER SUITE_DIRECTORY CORPUS_DIRECTORY")
		os.Exit(2)
	}
	command := exec.Command(os.Args[1], os.Args[2:]...)
	command.Stderr = os.Stderr
	written, err := command.Output()
	if err != nil {
		fmt.Println("the case writer failed:", err)
		os.Exit(2)
	}

	var faults []string
	documents, typed, plain, typingFaults := 0, 0, 0, 0
	scanner := bufio.NewScanner(bytes.NewReader(written))
	scanner.Buffer(make([]byte, 1<<16), 1<<26)
	for scanner.Scan() {
		if len(scanner.Bytes()) == 0 {
			continue
		}
		var r record
		if err := json.Unmarshal(scanner.Bytes(), &r); err != nil {
			fmt.Println("bad line:", err)
			os.Exit(2)
		}
		if r.TypeOf != nil {
			typed++
			text := *r.TypeOf
			isPlain, v2, v3, tag := plainTypes(text)
			if !isPlain || r.GoText == nil {
				continue
			}
			plain++
			s2, ok2 := v2.(string)
			s3, ok3 := v3.(string)
			readsAsText := ok2 && s2 == text && ok3 && s3 == text && tag == "!!str"
			if readsAsText != *r.GoText {
				typingFaults++
				faults = append(faults, fmt.Sprintf("the plain text %q: qelt says text to both Go readers: %v; v2 reads %T %#v, v3 %T %#v %s",
					text, *r.GoText, v2, v2, v3, v3, tag))
			}
			continue
		}
		documents++
		faults = append(faults, documentFaults(r)...)
	}
	for i, fault := range faults {
		if i == mostFaultsShown {
			fmt.Printf("... and %d more\n", len(faults)-mostFaultsShown)
			break
		}
		fmt.Println(fault + "\n")
	}
	fmt.Printf("%d documents read back by go-yaml v2 and v3; %d plain texts typed (%d of them plain scalars); %d faults (%d in documents, %d in typing)\n",
		documents, typed, plain, len(faults), len(faults)-typingFaults, typingFaults)
	if len(faults) > 0 {
		os.Exit(1)
	}
}
